/*
 * Holds a process-wide local-only switch and answers whether an address or a name lookup is
 * refused under it. Both checks return nullopt for "allowed" and otherwise the reason as text;
 * with the switch off they allow everything.
 */
#include "QuilPlatform/NetworkPolicy.h"

#include "QuilPlatform/InterfaceAddresses.h"

#include "AddressText.h"

#include <atomic>

namespace quil {

namespace {

std::atomic<bool> g_localOnly{false};

} // namespace

void NetworkPolicy::setLocalOnly(bool localOnly)
{
    g_localOnly = localOnly;
}

bool NetworkPolicy::isLocalOnly()
{
    return g_localOnly;
}

std::optional<QString> NetworkPolicy::refusal(const QString &address)
{
    if (!g_localOnly)
        return std::nullopt;
    const auto wanted = address::parse(address);
    if (!wanted)
        return QStringLiteral("not a numeric address (local-only mode)");
    if (address::isLoopback(*wanted))
        return std::nullopt;
    // The machine's own addresses are listed anew on each call, so changes to them are picked up.
    // They are compared in parsed form, not as text.
    for (const InterfaceAddresses::Entry &entry : InterfaceAddresses::list()) {
        if (address::parse(entry.address) == wanted)
            return std::nullopt;
    }
    return QStringLiteral("address ") + address + QStringLiteral(" is outside this machine (local-only mode)");
}

std::optional<QString> NetworkPolicy::lookupRefusal(const QString &host)
{
    if (!g_localOnly)
        return std::nullopt;
    // A numeric address needs no lookup; whether it may be used is for refusal() to say.
    if (address::parse(host))
        return std::nullopt;
    const QString name = host.toLower();
    // The dot in the suffix matters: "app.localhost" passes, "mylocalhost" is refused.
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return std::nullopt;
    return QStringLiteral("name lookup of ") + host + QStringLiteral(" refused (local-only mode)");
}

} // namespace quil
