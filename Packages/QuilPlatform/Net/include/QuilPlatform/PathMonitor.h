// Here: the path monitor, on an rtnetlink socket (links, addresses, routes).
#pragma once

#include "QuilPlatform/NetworkPath.h"

#include <functional>
#include <memory>

namespace quil {

// Watches the machine's network path. After start() the handler gets the
// current path at once, then a new one after every change of links, addresses
// or routes that changes the picture. The handler runs on the monitor's own
// thread, one call at a time; it must not destroy the monitor. cancel() (and
// the destructor) stops the thread and waits for a handler call under way.
// The socket is opened by start() in the network namespace of the calling
// thread. Owned by its creator; start and cancel from one thread.
class PathMonitor {
public:
    using UpdateHandler = std::function<void(const NetworkPath &)>;

    PathMonitor();
    ~PathMonitor();
    PathMonitor(const PathMonitor &) = delete;
    PathMonitor &operator=(const PathMonitor &) = delete;

    // Set before start().
    void setUpdateHandler(UpdateHandler handler);
    // Throws PlatformError ("POSIX") when the netlink socket cannot be opened.
    void start();
    void cancel();

    // The path now, read once (blocking, a few netlink dumps).
    static NetworkPath currentPath();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil
