#pragma once

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace quil {

class CornerCloseButtonState;

// The corner ✕: a small dark circle with a bold cross, red while the state
// says the pointer is over it, white otherwise; the circle alone takes clicks,
// and a click runs `action`. It fills its panel. Owned by its panel; main thread.
class CornerCloseView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr auto kHelpText = "Close Window, Quit…";
    static constexpr int kColourChangeMs = 120;

    CornerCloseView(CornerCloseButtonState &state, std::function<void()> action, QWidget *parent = nullptr);

    // 0 white … 1 red: how far the cross has turned red.
    double redness() const { return m_redness; }
    // The circle, centred in the view.
    QRectF circle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void followHovering(bool hovering);

    double m_redness = 0;
    QVariantAnimation *m_colour;
};

} // namespace quil
