// Here: getifaddrs/getnameinfo.
#pragma once

#include <QList>
#include <QString>

namespace quil {

// The addresses of the machine's interfaces, as getifaddrs lists them.
class InterfaceAddresses {
public:
    struct Entry {
        QString name;
        int family = 0; // AF_INET or AF_INET6
        QString address; // getnameinfo's NI_NUMERICHOST text (a link-local IPv6 keeps its zone)
        unsigned flags = 0; // IFF_* flags of the interface
        bool operator==(const Entry &) const = default;
    };

    // Every entry with an AF_INET or AF_INET6 address, in list order; empty when the listing fails.
    static QList<Entry> list();
};

} // namespace quil
