/*
 * Lists the windows on an X11 screen, picks the front one of another process, and asks the window
 * manager to activate a window. onScreenWindows() goes from the window manager's stacking list to
 * one entry per viewable window, topmost first. frontmostOtherWindow() relies on that order and
 * needs no connection. Without an X11 connection the list is empty and activation reports false.
 */
#include "QuilPlatform/Workspace.h"

#include "X11Connection.h"

#include <QDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace quil {

namespace {

// The values of a window's list property (CARDINAL, WINDOW or ATOM), at most `count`.
std::vector<quint32> listProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type, quint32 count = 1024)
{
    // The count is in 32-bit units, so longer lists are cut off at that many values.
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, count);
    x11::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // A missing property comes back with format 0 and so gives an empty list.
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool holds(const std::vector<quint32> &values, xcb_atom_t atom)
{
    // XCB_ATOM_NONE stands for an atom that could not be looked up, so it must not match a zero in
    // the list.
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

} // namespace

QList<Workspace::OnScreenWindow> Workspace::onScreenWindows()
{
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return {};
    const xcb_window_t root = x11::rootWindow(connection);
    const auto atom = [connection](const char *name) { return x11::atom(connection, name); };
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");

    // The window manager lists its clients bottom to top.
    const std::vector<quint32> stacking =
        listProperty(connection, root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    QList<OnScreenWindow> windows;
    // Walking backwards turns bottom to top into front to back, the order frontmostOtherWindow()
    // expects.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const xcb_window_t window = *it;
        const auto attributes = xcb_get_window_attributes(connection, window);
        x11::ReplyPtr<xcb_get_window_attributes_reply_t> mapped(
            xcb_get_window_attributes_reply(connection, attributes, nullptr));
        // A window can vanish between the list and this request; there is then no reply, and it is
        // skipped. Unmapped windows, or those with an unmapped ancestor, are skipped too.
        if (!mapped || mapped->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const std::vector<quint32> types = listProperty(connection, window, type, XCB_ATOM_ATOM);
        const std::vector<quint32> states = listProperty(connection, window, state, XCB_ATOM_ATOM);
        // The desktop background covers the whole screen but is no window to switch to, and a
        // minimised window may carry the hidden state while still mapped.
        if (holds(types, desktop) || holds(states, hidden))
            continue;
        OnScreenWindow entry;
        entry.windowID = window;
        // Dock is tested first, so a panel that is also kept above others is still a dock.
        entry.layer = holds(types, dock) ? kDockLayer : holds(states, above) ? kFloatingLayer : kNormalLayer;
        // _NET_WM_PID is set by the client itself and may be missing; pid then stays unset.
        if (const std::vector<quint32> pid = listProperty(connection, window, pidAtom, XCB_ATOM_CARDINAL, 1); pid.size() == 1)
            entry.pid = qint64(pid.front());
        windows.append(entry);
    }
    return windows;
}

std::optional<Workspace::OnScreenWindow> Workspace::frontmostOtherWindow(const QList<OnScreenWindow> &windows,
                                                                        qint64 ownPid)
{
    for (const OnScreenWindow &window : windows) {
        if (window.layer != kNormalLayer)
            continue;
        // A window without a known process is passed over, since it could be one of our own.
        if (!window.pid || *window.pid == ownPid)
            continue;
        return window;
    }
    return std::nullopt;
}

bool Workspace::isProcessRunning(qint64 pid)
{
    // Linux keeps a folder in /proc for each process, so pid 1234 is running if /proc/1234 exists.
    // Zero and negative numbers are refused before a path is built.
    return pid > 0 && QDir(QStringLiteral("/proc/") + QString::number(pid)).exists();
}

// True means that the request was sent, not that the window came to the front: the window manager
// decides, and nothing waits for it.
bool Workspace::activateWindow(quint32 windowID)
{
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return false;
    // The request is a message to the root window that names the target in its window field.
    const xcb_atom_t active = x11::atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windowID;
    event.type = active;
    constexpr quint32 kFromPager = 2; // a request on the user's behalf, which window managers honour
    event.data.data32[0] = kFromPager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, x11::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // xcb buffers its requests; without the flush this one could sit there until something else is
    // sent.
    xcb_flush(connection);
    return true;
}

// Gives up the keyboard focus without naming a window to receive it.
void Workspace::deactivateApplication()
{
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return;
    // The focus follows the pointer again; every window stays where it is.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

} // namespace quil
