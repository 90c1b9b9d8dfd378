// Here: the Wi-Fi network of the machine's wireless interface, through nl80211 (libnl-genl).
#pragma once

#include <QString>

#include <optional>

namespace quil {

// The Wi-Fi network that the first wireless interface in station mode is
// joined to. A value; current() blocks briefly (two netlink requests).
struct WirelessNetwork {
    QString interfaceName;
    std::optional<QString> ssid;  // none when not joined
    std::optional<QString> bssid; // "aa:bb:cc:dd:ee:ff" of the access point; none when not joined

    bool operator==(const WirelessNetwork &) const = default;

    // None when the machine has no wireless interface (or no nl80211).
    static std::optional<WirelessNetwork> current();
};

} // namespace quil
