#pragma once

#include <QString>

namespace quil {

// One network interface of the machine as a path lists it: its kernel name
// and kind. The kind comes from the link's hardware type, and for wireless
// and mobile-broadband links from what sysfs says of the device. A value.
struct NetworkInterface {
    enum class Type { wifi, cellular, wiredEthernet, loopback, other };

    QString name;
    Type type = Type::other;
    int index = 0; // the kernel's interface index

    bool operator==(const NetworkInterface &) const = default;

    // The kind of the link `name`, from its ARPHRD hardware type and its sysfs
    // entry (a "wireless" folder or DEVTYPE=wlan is Wi-Fi, DEVTYPE=wwan
    // cellular). An Ethernet-framed link is never called Wi-Fi on a guess.
    static Type typeOf(const QString &name, unsigned hardwareType);
};

} // namespace quil
