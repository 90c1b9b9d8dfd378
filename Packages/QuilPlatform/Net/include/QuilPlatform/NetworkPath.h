#pragma once

#include "QuilPlatform/NetworkInterface.h"

#include <QList>

namespace quil {

// One picture of the machine's network path. A value.
//
// On Linux: the path is satisfied when a default route (IPv4 or IPv6) leaves
// through an interface that is up and running. Its available interfaces are
// the running interfaces with an address, those carrying a default route
// first (in route-metric order), then the others by index; the loopback
// interface comes last when it is up. The used interfaces are those that
// carry a default route.
struct NetworkPath {
    enum class Status { unsatisfied, satisfied };

    Status status = Status::unsatisfied;
    QList<NetworkInterface> availableInterfaces;
    QList<NetworkInterface> usedInterfaces;
    // NetworkManager calls the primary connection metered (false where it does not run).
    bool isExpensive = false;
    // Linux has no low-data mode: always false.
    bool isConstrained = false;

    bool operator==(const NetworkPath &) const = default;

    bool isSatisfied() const { return status == Status::satisfied; }
    // Whether a default route leaves through an interface of that kind.
    bool usesInterfaceType(NetworkInterface::Type type) const;
};

} // namespace quil
