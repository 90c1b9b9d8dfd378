#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>

class QWidget;

namespace quil {

// Moves a borderless window by dragging a view that carries the move: a press
// of the left button that then travels at least 3 points on screen starts the
// drag, every move after it reports the mouse's screen position, and the
// release ends it. Watches the carrier and the descendants it has when the
// drag is made, except buttons, which keep their own clicks. Owned by the
// carrier; main thread.
class WindowMoveDrag : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kMinimumDistance = 3;

    WindowMoveDrag(QWidget *carrier, std::function<void(QPoint mouseOnScreen)> changed, std::function<void()> ended);

    bool isDragging() const { return m_dragging; }
    // Whether a press at `pressedAt` that is now at `mouse` (both on screen) is a drag. Pure.
    static bool travelled(QPointF pressedAt, QPointF mouse);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    void finish();

    std::function<void(QPoint)> m_changed;
    std::function<void()> m_ended;
    std::optional<QPointF> m_pressedAt;
    bool m_dragging = false;
};

} // namespace quil
