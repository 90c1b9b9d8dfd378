#pragma once

#include "QuilNetKit/PrimaryNetworkKind.h"

#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quil {

// One picture of the local network: the kind of the current path, the
// interface in use with its addresses, every other active interface's
// addresses and the Wi-Fi network. A value.
struct LocalNetworkSnapshot {
    std::optional<QString> ssid;
    std::optional<QString> bssid;
    std::optional<QString> interface;
    std::optional<QString> ipv4;
    std::optional<QString> ipv6;
    QMap<QString, QString> allIPv4;
    QMap<QString, QString> allIPv6;
    PrimaryNetworkKind primaryKind = PrimaryNetworkKind::unavailable;
    bool isExpensive = false;
    bool isConstrained = false;

    bool operator==(const LocalNetworkSnapshot &) const = default;

    static LocalNetworkSnapshot empty() { return {}; }

    // "Wi‑Fi: Lobby" (U+2011 in "Wi‑Fi"), "Ethernet", "Offline", …
    QString displayTitle() const;
    QString symbolName() const;
    bool wifiNameMissing() const;
};

} // namespace quil

Q_DECLARE_METATYPE(quil::LocalNetworkSnapshot)
