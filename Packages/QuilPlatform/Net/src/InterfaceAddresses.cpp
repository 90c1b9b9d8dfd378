/*
 * Walks the system's interface list once and turns its IPv4 and IPv6 addresses into entries with
 * numeric text. An interface with several addresses appears once for each.
 */
#include "QuilPlatform/InterfaceAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quil {

QList<InterfaceAddresses::Entry> InterfaceAddresses::list()
{
    QList<Entry> entries;
    ifaddrs *all = nullptr;
    if (::getifaddrs(&all) != 0)
        return entries;
    for (const ifaddrs *entry = all; entry; entry = entry->ifa_next) {
        // An interface without an address is listed with a null pointer here, so this test comes
        // before the family is read.
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[NI_MAXHOST] = {};
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        entries.append(Entry{QString::fromUtf8(entry->ifa_name), family, QString::fromUtf8(host), entry->ifa_flags});
    }
    ::freeifaddrs(all);
    return entries;
}

} // namespace quil
