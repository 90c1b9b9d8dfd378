/*
 * Turns a snapshot into a title and a symbol name for display, chosen by its primary kind alone
 * except that a Wi-Fi title also depends on the network name.
 */
#include "QuilNetKit/LocalNetworkSnapshot.h"

namespace quil {

QString LocalNetworkSnapshot::displayTitle() const
{
    switch (primaryKind) {
    case PrimaryNetworkKind::wifi:
        // An empty name counts as missing; otherwise the title would end after the colon.
        if (ssid && !ssid->isEmpty())
            return QStringLiteral("Wi\u2011Fi: ") + *ssid;
        return QStringLiteral("Wi\u2011Fi (name needs Location)");
    case PrimaryNetworkKind::cellular: return QStringLiteral("Cellular");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("Ethernet");
    case PrimaryNetworkKind::other: return QStringLiteral("Other network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("Offline");
    }
    // Reached only by a value outside the listed kinds.
    return {};
}

QString LocalNetworkSnapshot::symbolName() const
{
    switch (primaryKind) {
    case PrimaryNetworkKind::wifi: return QStringLiteral("wifi");
    case PrimaryNetworkKind::cellular: return QStringLiteral("antenna.radiowaves.left.and.right");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PrimaryNetworkKind::other: return QStringLiteral("network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("wifi.slash");
    }
    return {};
}

// Uses the same test as displayTitle(), so it is true exactly when that title asks for Location.
// Other kinds give false, even without a name.
bool LocalNetworkSnapshot::wifiNameMissing() const
{
    return primaryKind == PrimaryNetworkKind::wifi && (!ssid || ssid->isEmpty());
}

} // namespace quil
