#pragma once

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace quil {

// The round close button of the compact layout: a bold cross on a dark
// circle, turning red while the pointer is over it. The circle is the whole
// hit area; a click runs `action` (the compact layout asks whether to close
// the window or quit). Main thread; owned by its parent.
class CompactCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHoverFadeMs = 120;

    CompactCloseButton(double size, std::function<void()> action, QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // 0 white … 1 red: how far the cross has turned red.
    double redness() const { return m_redness; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovering(bool hovering);

    double m_size;
    bool m_hovering = false;
    double m_redness = 0;
    QVariantAnimation *m_fade;
};

} // namespace quil
