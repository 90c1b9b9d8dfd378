#pragma once

#include "QuilCore/ProvisioningProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace quil {

struct Bundle;

// How the running build reached this machine.
enum class DistributionChannel {
    AppStore,
    Notarized,
    AdHoc,
    TestFlight,
    Xcode,
    Simulator,
    Unnotarized,
    Unsigned,
    Enterprise,
};

// "appStore", "notarized", "adHoc", "testFlight", "xcode", "simulator",
// "unnotarized", "unsigned", "enterprise".
QString rawValue(DistributionChannel channel);
// Exact match of a raw value only.
std::optional<DistributionChannel> distributionChannelFromRaw(const QString &raw);
// In declaration order.
const QList<DistributionChannel> &allDistributionChannels();
size_t qHash(DistributionChannel channel, size_t seed = 0);

// "App Store", "Notarized", "AdHoc", "TestFlight", "Xcode", "Simulator",
// "Unnotarized", "Unsigned", "Enterprise".
QString displayName(DistributionChannel channel);
// App Store and Notarized builds are public releases.
bool isPublicRelease(DistributionChannel channel);
// The display name, except for public releases, which carry no badge.
std::optional<QString> badge(DistributionChannel channel);

// The channel of the running process installed as `bundle`; the first rule that
// holds decides: the debugging entitlement (Xcode); an App Store receipt at
// Contents/_MASReceipt/receipt (AppStore); a certificate signature (Notarized
// with Contents/CodeResources, else Unnotarized); otherwise Unsigned. On Linux
// the signature answers are always no, so an install is Unsigned.
DistributionChannel detectDistributionChannel(const Bundle &bundle);
// Whether the running code carries a certificate signature that is not ad hoc.
bool hasCertificateSignature();
// The channel a profile implies: none gives AppStore; then Enterprise when it
// provisions all devices; with devices, Xcode when debuggable, else AdHoc;
// TestFlight when beta reports are active; otherwise AppStore. Detection does
// not consult it.
DistributionChannel distributionChannelForProfile(const std::optional<ProvisioningProfile> &profile);

} // namespace quil
