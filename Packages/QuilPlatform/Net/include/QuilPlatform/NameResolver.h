// Here: the system resolver (getaddrinfo/getnameinfo).
#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quil {

// Name lookups through the system resolver. A blocking lookup that outlives
// its caller's deadline runs to its end on its own thread; at most
// kMaxPendingLookups such threads exist at once, so a dead resolver cannot
// pile them up: past the cap a lookup fails at once. Any thread.
class NameResolver {
public:
    static constexpr int kMaxPendingLookups = 8;

    struct Lookup {
        bool ok = false;
        QList<QString> addresses; // numeric text, in the resolver's order
        QString error;            // gai_strerror's text, or ours; empty when ok
    };

    // The resolver's answer (blocking; getaddrinfo with AF_UNSPEC and
    // SOCK_STREAM, each address as getnameinfo's NI_NUMERICHOST text). A
    // lookup NetworkPolicy refuses is an answer with its error.
    static Lookup lookup(const QString &host);

    // lookup() on a thread of its own; returns the answer, or none when
    // `deadline` passes or `cancelled` turns true first. A refused lookup
    // (NetworkPolicy, or the cap) is an answer with its error.
    static std::optional<Lookup> lookupUntil(const QString &host, std::chrono::steady_clock::time_point deadline,
                                             std::shared_ptr<std::atomic<bool>> cancelled = {});

    // Lookups still running on their own threads.
    static int pendingLookups();
    // Replaces the blocking lookup that lookupUntil() runs (tests: a resolver
    // that hangs). Pass an empty function to restore the system resolver.
    static void setLookupFunctionForTesting(std::function<Lookup(const QString &)> fn);
};

} // namespace quil
