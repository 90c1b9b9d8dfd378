#pragma once

#include <QString>

#include <optional>

namespace quil {

// A process-wide guard on where raw connections and name lookups may go.
// Test processes switch it to local-only before any test runs, so that no
// test can reach an address beyond loopback and the machine's own interfaces,
// whatever settings it uses. The application never switches it.
class NetworkPolicy {
public:
    static void setLocalOnly(bool localOnly);
    static bool isLocalOnly();

    // Why a connection to the numeric `address` is refused; none when allowed.
    // Local-only allows loopback addresses and the addresses of this machine's
    // own interfaces (in the caller's network namespace).
    static std::optional<QString> refusal(const QString &address);
    // Why a lookup of `host` is refused; none when allowed. Local-only allows
    // numeric addresses and "localhost" names, which never ask a DNS server.
    static std::optional<QString> lookupRefusal(const QString &host);
};

} // namespace quil
