/*
 * Watches for network changes on a thread of its own and calls the handler when the path differs
 * from the last one delivered. Kernel notifications serve only as a wake-up: their content is
 * thrown away and the whole path is read again through a second socket, which keeps dump replies
 * apart from notifications. cancel() wakes the thread through an eventfd and joins it before any
 * descriptor is closed.
 */
#include "QuilPlatform/PathMonitor.h"

#include "Netlink.h"

#include <QuilPlatform/PlatformError.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quil {

namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int value) : fd(value) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }
    void reset(int value = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = value;
    }
};

constexpr unsigned kGroups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE
                             | RTMGRP_IPV6_ROUTE;

} // namespace

struct PathMonitor::Impl {
    UpdateHandler handler;
    FileDescriptor events;
    FileDescriptor queries;
    FileDescriptor stop;
    std::thread thread;

    // Runs on the monitor's thread, and so does the handler it calls.
    void run()
    {
        // Empty until the first successful read, so that read is delivered whatever it holds. A
        // failed read leaves it as it was.
        std::optional<NetworkPath> last;
        const auto deliver = [&] {
            NetworkPath path;
            try {
                path = netlink::readPath(queries.fd);
            } catch (const PlatformError &) {
                // A dump cut short by a change is read again with the next event.
                return;
            }
            if (last && *last == path)
                return;
            last = path;
            if (handler)
                handler(path);
        };
        deliver();
        char buffer[16 * 1024];
        for (;;) {
            pollfd fds[2] = {{events.fd, POLLIN, 0}, {stop.fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the events so that a stop wins over changes still queued.
            if (fds[1].revents)
                return;
            // Drain the burst that one change causes, then read the picture once.
            for (;;) {
                const ssize_t length = ::recv(events.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // ENOBUFS means notifications were lost, which does no harm here since the full
                // state is read anyway. The loop ends once nothing is queued (EAGAIN). Draining
                // comes before reading, so a change that arrives during the read leaves the socket
                // readable and starts another round.
                if (length > 0 || (length < 0 && (errno == EINTR || errno == ENOBUFS)))
                    continue;
                break;
            }
            deliver();
        }
    }
};

PathMonitor::PathMonitor()
    : m_impl(std::make_unique<Impl>())
{
}

PathMonitor::~PathMonitor()
{
    cancel();
}

void PathMonitor::setUpdateHandler(UpdateHandler handler)
{
    // Stored without a lock while run() reads it on its own thread, so set it before start().
    m_impl->handler = std::move(handler);
}

void PathMonitor::start()
{
    // The thread stays joinable until cancel(), so a second start() does nothing.
    if (m_impl->thread.joinable())
        return;
    m_impl->events.reset(netlink::openSocket(kGroups));
    m_impl->queries.reset(netlink::openSocket(0));
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("eventfd"));
    m_impl->stop.reset(stop);
    // The raw pointer stays valid because the destructor joins the thread before m_impl is
    // destroyed.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

// Must not be called from the handler, as a thread cannot join itself. Once it returns, the
// handler is not called again until another start().
void PathMonitor::cancel()
{
    if (!m_impl->thread.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_impl->stop.fd, &one, sizeof one);
    m_impl->thread.join();
    m_impl->events.reset();
    m_impl->queries.reset();
    m_impl->stop.reset();
}

// Uses a short-lived socket of its own and reads on the calling thread, so it works whether or not
// the monitor is started.
NetworkPath PathMonitor::currentPath()
{
    FileDescriptor socket(netlink::openSocket(0));
    return netlink::readPath(socket.fd);
}

} // namespace quil
