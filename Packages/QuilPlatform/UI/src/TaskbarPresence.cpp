/*
 * Shows or hides the application's windows in the taskbar and pager through their _NET_WM_STATE on
 * X11. setApplicationShown() keeps the choice in g_shown, applies it to windows that are visible
 * or were touched before, and installs an application-wide filter that applies it to windows shown
 * later. applyTo() both rewrites the property and messages the window manager, since a window may
 * be unmapped or already managed. isShown() reads the property back, or the wish stored on the
 * widget when there is no X window to ask.
 */
#include "QuilPlatform/TaskbarPresence.h"

#include "X11Connection.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quil {

namespace {

// Holds the last choice applied to a window. That it is set at all also matters: it marks a window
// that has to be updated again later.
constexpr auto kWishProperty = "quilShownInTaskbar";
bool g_shown = true;

// Filters out null, child widgets and the short-lived or special window types, whose states are
// left alone.
bool isAppWindow(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

void applyTo(QWidget *window, bool shown)
{
    // Stored before the X11 checks, so isShown() has an answer for a window without a native
    // handle or off X11.
    window->setProperty(kWishProperty, shown);
    xcb_connection_t *connection = x11::connection();
    // internalWinId() is 0 until the native window exists and, unlike winId(), does not create
    // one.
    if (!connection || !window->internalWinId())
        return;
    const auto id = xcb_window_t(window->internalWinId());
    const xcb_atom_t state = x11::atom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skips{x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                          x11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skips[0] == XCB_ATOM_NONE || skips[1] == XCB_ATOM_NONE)
        return;

    // A window not mapped yet: the window manager reads the property when it
    // maps it, and Qt merges its own states into what it finds there.
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    x11::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    std::vector<xcb_atom_t> atoms;
    // With no such property the list stays empty, and the property is then written from scratch.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + reply->value_len);
    }
    // Both atoms are removed first in either case, so hiding twice does not list them twice.
    // States such as _NET_WM_STATE_ABOVE pass through untouched.
    atoms.erase(std::remove_if(atoms.begin(), atoms.end(),
                               [&](xcb_atom_t a) { return a == skips[0] || a == skips[1]; }),
                atoms.end());
    if (!shown)
        atoms.insert(atoms.end(), skips.begin(), skips.end());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(atoms.size()),
                        atoms.data());

    // A managed window changes state only by asking the window manager.
    constexpr quint32 kRemove = 0;
    constexpr quint32 kAdd = 1;
    constexpr quint32 kFromApplication = 1;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    // One message can carry two state changes, so taskbar and pager switch together.
    event.data.data32[0] = shown ? kRemove : kAdd;
    event.data.data32[1] = skips[0];
    event.data.data32[2] = skips[1];
    event.data.data32[3] = kFromApplication;
    // Sent to the root window with the substructure masks, which is where a window manager listens
    // for such requests.
    xcb_send_event(connection, 0, x11::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// Gives each window shown later the current choice, before it is mapped.
class ShowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and sees the events of all its objects, hence the
        // cheap tests first. It returns false throughout, so no event is held back.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Every time: the window manager drops a window's states when it is hidden.
            if (isAppWindow(widget) && (!g_shown || widget->property(kWishProperty).isValid()))
                applyTo(widget, g_shown);
        }
        return false;
    }
};

} // namespace

void TaskbarPresence::setApplicationShown(bool shown)
{
    // The watcher belongs to qApp and dies with it; the QPointer then turns null, and a later call
    // can install a new one.
    static QPointer<ShowWatcher> watcher;
    if (!watcher && qApp) {
        watcher = new ShowWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
    // Set before the loop, so a window shown from now on gets the new choice from the watcher.
    g_shown = shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Hidden windows that were never touched are left out; the watcher deals with them when
        // they are shown.
        if (isAppWindow(window) && (window->isVisible() || window->property(kWishProperty).isValid()))
            applyTo(window, shown);
    }
}

bool TaskbarPresence::isApplicationShown()
{
    return g_shown;
}

bool TaskbarPresence::isShown(const QWidget *window)
{
    if (!window)
        return true;
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window->internalWinId())
        return window->property(kWishProperty).toBool() || !window->property(kWishProperty).isValid();
    const xcb_atom_t skip = x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto cookie = xcb_get_property(connection, 0, xcb_window_t(window->internalWinId()),
                                         x11::atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024);
    x11::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // No state list means that nothing asks to be skipped, so the window counts as shown.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return true;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // Shown means that the taskbar atom is absent; the pager atom is not looked at.
    return std::find(atoms, atoms + reply->value_len, skip) == atoms + reply->value_len;
}

} // namespace quil
