/*
 * Runs name lookups through the system resolver, either on the caller's thread or on a detached
 * one that the caller waits for with a deadline. The caller and the detached thread share only a
 * Meeting, where the answer is left. A process-wide counter limits how many such threads run, and
 * a mutex guards the replaceable lookup function.
 */
#include "QuilPlatform/NameResolver.h"

#include "QuilPlatform/NetworkPolicy.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace quil {

namespace {

std::atomic<int> g_pending{0};
std::mutex g_lookupFunctionMutex;
std::function<NameResolver::Lookup(const QString &)> g_lookupFunction;

// Held by a shared pointer on both sides, so a lookup that ends after its caller has left still
// has a place to put its answer.
struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<NameResolver::Lookup> answer;
};

} // namespace

NameResolver::Lookup NameResolver::lookup(const QString &host)
{
    // Every lookup passes here, the blocking one too: a test process asks no
    // DNS server anything.
    if (const auto refused = NetworkPolicy::lookupRefusal(host))
        return Lookup{false, {}, *refused};
    Lookup result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray name = host.toUtf8();
    const int code = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (code == 0) {
        for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
            char text[NI_MAXHOST] = {};
            if (entry->ai_addr
                && ::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                result.addresses.append(QString::fromUtf8(text));
        }
    }
    if (list)
        ::freeaddrinfo(list);
    // One address that could be turned into text is enough for success.
    result.ok = !result.addresses.isEmpty();
    if (!result.ok)
        result.error = QString::fromUtf8(::gai_strerror(code));
    return result;
}

std::optional<NameResolver::Lookup> NameResolver::lookupUntil(const QString &host,
                                                              std::chrono::steady_clock::time_point deadline,
                                                              std::shared_ptr<std::atomic<bool>> cancelled)
{
    // Checked before a place is claimed, so a refusal costs no thread and also holds when a test
    // has replaced the lookup function.
    if (const auto refused = NetworkPolicy::lookupRefusal(host))
        return Lookup{false, {}, *refused};
    // Claim a place first: past the cap the lookup fails rather than adding a thread.
    int pending = g_pending.load();
    do {
        // A failed exchange reloads `pending`, so the cap is tested again: with 7 pending and two
        // callers, one moves it to 8 and the other then sees 8 and is turned away.
        if (pending >= kMaxPendingLookups)
            return Lookup{false, {}, QStringLiteral("too many name lookups pending")};
    } while (!g_pending.compare_exchange_weak(pending, pending + 1));

    std::function<Lookup(const QString &)> fn;
    {
        // Copied under the lock and run without it, so a lookup that hangs does not block
        // setLookupFunctionForTesting().
        std::lock_guard lock(g_lookupFunctionMutex);
        fn = g_lookupFunction;
    }
    auto meeting = std::make_shared<Meeting>();
    std::thread([meeting, host, fn = std::move(fn)] {
        Lookup answer = fn ? fn(host) : lookup(host);
        {
            std::lock_guard lock(meeting->mutex);
            meeting->answer = std::move(answer);
        }
        meeting->arrived.notify_all();
        // The place is given back after the answer is published, so pendingLookups() may briefly
        // still count a lookup whose caller has already returned.
        --g_pending;
    }).detach();

    std::unique_lock lock(meeting->mutex);
    for (;;) {
        // The answer is looked at first: one that is already there wins over a passed deadline or
        // a raised flag.
        if (meeting->answer)
            return meeting->answer;
        if (cancelled && *cancelled)
            return std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        // Short slices, so a raised cancel flag is seen soon.
        meeting->arrived.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

int NameResolver::pendingLookups()
{
    return g_pending;
}

void NameResolver::setLookupFunctionForTesting(std::function<Lookup(const QString &)> fn)
{
    std::lock_guard lock(g_lookupFunctionMutex);
    g_lookupFunction = std::move(fn);
}

} // namespace quil
