#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quil {

// The small mark in the station window's bottom-right corner that shows
// where the window can be resized: two light diagonal strokes with a dark
// edge. A picture only: it takes no clicks. It fades in and out rather than
// popping. Main thread; owned by its parent.
class StationResizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 11;
    static constexpr int kFadeMs = 150;

    enum class Transition { Fade, Immediate };

    explicit StationResizeGrip(QWidget *parent = nullptr);

    bool isShown() const { return m_shown; }
    // Fully drawn while shown, not at all while not; the fade eases in and out.
    void setShown(bool shown, Transition transition);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setOpacity(qreal opacity);

    bool m_shown = true;
    qreal m_opacity = 1;
    QVariantAnimation m_fade;
};

} // namespace quil
