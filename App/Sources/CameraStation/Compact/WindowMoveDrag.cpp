/*
 * Turns raw mouse events on a carrier and its non-button descendants into a window drag. A left
 * press is remembered, moves are held back until the mouse has gone far enough, and from then on
 * they go to the changed callback until a release or the carrier's hiding ends the drag.
 */
#include "CameraStation/Compact/WindowMoveDrag.h"

#include <QAbstractButton>
#include <QLineF>
#include <QMouseEvent>
#include <QWidget>

namespace quil {

WindowMoveDrag::WindowMoveDrag(QWidget *carrier, std::function<void(QPoint)> changed, std::function<void()> ended)
    : QObject(carrier)
    , m_changed(std::move(changed))
    , m_ended(std::move(ended))
{
    watch(carrier);
    for (QWidget *child : carrier->findChildren<QWidget *>())
        watch(child);
}

bool WindowMoveDrag::travelled(QPointF pressedAt, QPointF mouse)
{
    return QLineF(pressedAt, mouse).length() >= kMinimumDistance;
}

void WindowMoveDrag::watch(QWidget *widget)
{
    // The filter swallows moves during a drag, so a watched button would lose them.
    if (!qobject_cast<QAbstractButton *>(widget))
        widget->installEventFilter(this);
}

bool WindowMoveDrag::eventFilter(QObject *watched, QEvent *event)
{
    // An event a child ignores reaches its parent too: each step depends only
    // on the screen position, so seeing it twice changes nothing.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // A press seen during a drag must not move the starting point.
        if (press->button() == Qt::LeftButton && !m_dragging)
            m_pressedAt = press->globalPosition();
        break;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_pressedAt || !(move->buttons() & Qt::LeftButton))
            break;
        // The distance counts only until the drag starts; moving back towards the press still
        // reports.
        if (!m_dragging && !travelled(*m_pressedAt, move->globalPosition()))
            break;
        m_dragging = true;
        if (m_changed)
            m_changed(move->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            finish();
        break;
    case QEvent::Hide:
        // A carrier that goes away mid-drag gets no release.
        if (watched == parent())
            finish();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowMoveDrag::finish()
{
    // The state is cleared before the callback runs, so a release that also reaches the parent
    // ends the drag only once.
    const bool dragging = m_dragging;
    m_pressedAt.reset();
    m_dragging = false;
    if (dragging && m_ended)
        m_ended();
}

} // namespace quil
