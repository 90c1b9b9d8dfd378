/*
 * Queries the X server over the connection Qt already holds, so a test sees what the server and
 * the window manager report rather than what Qt believes. Each query sends a request, waits for
 * its reply and frees it; the free functions at the end interpret root window properties read this
 * way. Call available() first: the other methods use the connection without checking it.
 */
#pragma once

// Reading the X server's and the window manager's view of our windows, for the
// tests that run under Xvfb with a window manager (QuilTestSupport's run-on-x11.sh).
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quil::test {

class X11 {
public:
    X11()
    {
        // Null when Qt runs on another platform plugin; the connection then stays null and
        // available() is false.
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        // The root of the first screen.
        if (m_connection)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    bool available() const { return m_connection; }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 makes the server create the atom if the name is new. xcb allocates replies with
        // malloc, hence std::free as the deleter; a failed request gives no reply and so atom 0.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(0);
    }

    std::vector<quint32> property(xcb_window_t window, const char *name, xcb_atom_t type) const
    {
        // Reads at most 1024 values of 32 bits; a longer property is cut off there.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, 1024),
                                   nullptr),
            &std::free);
        // A property that is not set has format 0, so it comes back empty, like a failed request.
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        return {values, values + reply->value_len};
    }
    std::vector<quint32> rootProperty(const char *name, xcb_atom_t type) const { return property(m_root, name, type); }

    // A window manager has announced itself on the root window.
    bool hasWindowManager() const { return !rootProperty("_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }

    bool viewable(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        // Viewable means that the window and its ancestors are mapped; being covered by other
        // windows does not matter.
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window manager's own request path: what a pager does.
    void switchToDesktop(quint32 desktop) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = atom("_NET_CURRENT_DESKTOP");
        event.data.data32[0] = desktop;
        // Sent to the root with the substructure masks, because that is where a window manager
        // listens for such requests.
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        // Without the flush the event could wait in the output buffer. The window manager acts
        // later, so a caller has to wait for the switch.
        xcb_flush(m_connection);
    }

private:
    // Borrowed from Qt, which closes it.
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

inline bool contains(const std::vector<quint32> &values, quint32 value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The list runs from bottom to top, so of two windows the one with the higher index is in front;
// -1 means the window manager does not list it.
inline qsizetype stackingIndex(const X11 &x11, const QWidget *window)
{
    const auto stack = x11.rootProperty("_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto found = std::find(stack.begin(), stack.end(), quint32(window->winId()));
    return found == stack.end() ? -1 : found - stack.begin();
}

// The window that has the focus, as the window manager says; 0 when none.
inline quint32 activeWindow(const X11 &x11)
{
    const auto active = x11.rootProperty("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
}

} // namespace quil::test
