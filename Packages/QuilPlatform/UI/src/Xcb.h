/*
 * Small helpers that find the running application's X connection, look up atoms by name and free
 * xcb replies.
 */
#pragma once

#include <QGuiApplication>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quil::xcb {

// The deleter is a function pointer, so it has to be passed along with the reply, as atom() does.
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The X connection of the running application; none off X11 (offscreen tests).
inline xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE means that the request
    // failed.
    const auto cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace quil::xcb
