/*
 * Makes a window appear on every virtual desktop under X11 and reports whether it does, using the
 * window manager's _NET_WM_DESKTOP and sticky-state conventions. A hidden window gets its
 * properties written directly, while a visible one sends requests to the root window, and the
 * query reads the same properties back. Without an X11 connection the setter does nothing and the
 * query answers false.
 */
#include "QuilPlatform/FloatingWindow.h"

#include "X11Connection.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace quil {

namespace {

// Every desktop, as _NET_WM_DESKTOP spells it.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

using x11::atom;

xcb_connection_t *x11Connection()
{
    return x11::connection();
}

} // namespace

void FloatingWindow::showOnAllWorkspaces(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window)
        return;
    // winId() creates the native window when there is none yet, so the properties below have
    // something to be set on before the first show.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    // Both marks are set or neither: one missing atom ends the call before anything is written.
    if (desktop == kNoAtom || state == kNoAtom || sticky == kNoAtom)
        return;
    if (!window->isVisible()) {
        // Read by the window manager when it maps the window. Qt merges its own
        // states (above, for stay-on-top) into what it finds here.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    } else {
        // A managed window changes desktop and state only by asking the window manager.
        const auto ask = [&](xcb_atom_t type, std::array<quint32, 5> data) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            std::copy(data.begin(), data.end(), event.data.data32);
            const xcb_window_t root = x11::rootWindow(connection);
            // The event names the window but goes to the root, where the window manager listens
            // through the substructure masks.
            xcb_send_event(connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&event));
        };
        constexpr quint32 kAdd = 1;
        constexpr quint32 kFromApplication = 1;
        ask(desktop, {kAllDesktops, kFromApplication, 0, 0, 0});
        // For a state change the data reads action, first state, second state (0 for none), then
        // source; for the desktop above the source comes second.
        ask(state, {kAdd, sticky, 0, kFromApplication, 0});
    }
    // xcb only queues requests, so without the flush they could wait until something else writes
    // to the connection.
    xcb_flush(connection);
}

bool FloatingWindow::isOnAllWorkspaces(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    // internalWinId() is 0 for a window with no native handle, so asking never creates one as
    // winId() would.
    if (!connection || !window || !window->internalWinId())
        return false;
    const auto id = xcb_window_t(window->internalWinId());
    const auto read = [&](const char *name, xcb_atom_t type) {
        // The length counts 32-bit units, so at most 64 values are read, one atom each for the
        // state list.
        const auto cookie = xcb_get_property(connection, 0, id, atom(connection, name), type, 0, 64);
        // xcb hands out replies allocated with malloc, so they are released with free, also on the
        // early returns below.
        return std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    };
    if (auto reply = read("_NET_WM_DESKTOP", XCB_ATOM_CARDINAL); reply && reply->value_len == 1) {
        if (*static_cast<const quint32 *>(xcb_get_property_value(reply.get())) == kAllDesktops)
            return true;
    }
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    // Either mark is enough: a window not on desktop 0xFFFFFFFF still counts when its state list
    // holds the sticky atom.
    if (auto reply = read("_NET_WM_STATE", XCB_ATOM_ATOM); reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        for (quint32 i = 0; i < reply->value_len; ++i) {
            if (atoms[i] == sticky)
                return true;
        }
    }
    return false;
}

} // namespace quil
