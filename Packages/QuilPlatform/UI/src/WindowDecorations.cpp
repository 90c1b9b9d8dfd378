/*
 * Turns a window's title bar and border on or off through the Motif hints on X11. setDecorated()
 * records the wish on the widget and then writes the hint; isDecorated() answers from the widget
 * alone and never asks the X server.
 */
#include "QuilPlatform/WindowDecorations.h"

#include "X11Connection.h"

#include <QVariant>
#include <QWidget>

#include <array>

namespace quil {

namespace {

constexpr const char *kDecoratedProperty = "quilWindowDecorated";

// The Motif hints' layout: flags, functions, decorations, input mode, status.
constexpr int kMotifFields = 5;
constexpr quint32 kMotifHintsDecorations = 1u << 1;
constexpr quint32 kMotifDecorateAll = 1u;

void writeMotifDecorations(QWidget *window, bool decorated)
{
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return;
    // winId() creates the native window if there is none yet, so the hint can be written before
    // the first show.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t hints = x11::atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    // Keep what Qt wrote for the window's functions; change only the decorations.
    std::array<quint32, kMotifFields> value{};
    const auto cookie = xcb_get_property(connection, 0, id, hints, hints, 0, kMotifFields);
    x11::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // Anything but a full set of five 32-bit fields is ignored, and the zeros above are used
    // instead.
    if (reply && reply->format == 32 && reply->value_len == kMotifFields) {
        const auto *fields = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        std::copy(fields, fields + kMotifFields, value.begin());
    }
    // The flag says that the decorations field counts; without it a 0 there would have no effect.
    // Other flags stay set.
    value[0] |= kMotifHintsDecorations;
    value[2] = decorated ? kMotifDecorateAll : 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hints, hints, 32, kMotifFields, value.data());
    xcb_flush(connection);
}

} // namespace

void WindowDecorations::setDecorated(QWidget *window, bool decorated)
{
    if (!window || !window->isWindow())
        return;
    window->setProperty(kDecoratedProperty, decorated);
    writeMotifDecorations(window, decorated);
}

bool WindowDecorations::isDecorated(const QWidget *window)
{
    // A frameless window has no decorations, whatever wish is stored.
    if (!window || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const QVariant wish = window->property(kDecoratedProperty);
    // A window that was never given a wish counts as decorated.
    return !wish.isValid() || wish.toBool();
}

} // namespace quil
