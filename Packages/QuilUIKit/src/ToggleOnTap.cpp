/*
 * Makes a whole row work as a switch through an event filter on it: a left press arms the toggle,
 * and a release inside the row writes the opposite of the value read at that moment. The row is
 * the filter's parent and so deletes it.
 */
#include "QuilUIKit/ToggleOnTap.h"

#include <QMouseEvent>
#include <QWidget>

namespace quil {

ToggleOnTap::ToggleOnTap(QWidget *row, std::function<bool()> value, std::function<void(bool)> setValue)
    : QObject(row)
    , m_row(row)
    , m_value(std::move(value))
    , m_setValue(std::move(setValue))
{
    setObjectName(QStringLiteral("toggleOnTap"));
}

ToggleOnTap *ToggleOnTap::install(QWidget *row, std::function<bool()> value, std::function<void(bool)> setValue)
{
    auto *toggle = new ToggleOnTap(row, std::move(value), std::move(setValue));
    // The whole width is the target, so the row takes all the width it is offered.
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(toggle);
    return toggle;
}

bool ToggleOnTap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_row)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        // Only left presses are consumed; another button disarms the toggle and passes through.
        return m_pressed;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Releasing outside the row cancels the change, yet the event is still consumed to match
        // its press.
        if (mouse->button() == Qt::LeftButton && m_row->rect().contains(mouse->position().toPoint()))
            m_setValue(!m_value());
        return true;
    }
    return false;
}

} // namespace quil
