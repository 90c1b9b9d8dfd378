/*
 * Tells when the user starts and stops resizing a window by dragging its edge. A resize event that
 * arrives while a mouse button is down starts the drag and a 16 ms timer; the timer then polls the
 * buttons until they are all up, and each start signal is followed by one end signal.
 */
#include "QuilPlatform/LiveResize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quil {

LiveResize::LiveResize(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    // As often as the screen refreshes: the end is seen before the next frame.
    m_poll.setInterval(16);
    connect(&m_poll, &QTimer::timeout, this, &LiveResize::poll);
    if (window)
        window->installEventFilter(this);
}

LiveResize::~LiveResize()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

// Asks the X server directly, because the window manager grabs the pointer during an edge drag and
// Qt may not see the press or release. Qt's own button state serves when there is no X11 or no
// reply.
Qt::MouseButtons LiveResize::pointerButtons()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return QGuiApplication::mouseButtons();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return QGuiApplication::mouseButtons();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr), &std::free);
    if (!reply)
        return QGuiApplication::mouseButtons();
    Qt::MouseButtons buttons;
    if (reply->mask & XCB_BUTTON_MASK_1)
        buttons |= Qt::LeftButton;
    if (reply->mask & XCB_BUTTON_MASK_2)
        buttons |= Qt::MiddleButton;
    if (reply->mask & XCB_BUTTON_MASK_3)
        buttons |= Qt::RightButton;
    return buttons;
}

bool LiveResize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && !m_active && !m_ownResizes
        && pointerButtons() != Qt::NoButton) {
        // Set before the signal goes out, so a resize made by a connected slot does not start a
        // second drag.
        m_active = true;
        m_poll.start();
        Q_EMIT willStart();
    }
    return QObject::eventFilter(watched, event);
}

void LiveResize::poll()
{
    // A null window falls through to the end, so the timer stops and listeners still get didEnd.
    if (m_window && pointerButtons() != Qt::NoButton)
        return;
    m_poll.stop();
    m_active = false;
    Q_EMIT didEnd();
}

} // namespace quil
