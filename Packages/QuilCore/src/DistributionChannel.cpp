/*
 * Names the ways a build can reach its users and works out which one applies. One detection looks
 * at the process's code signature and at files in the bundle; the other judges from the contents
 * of a provisioning profile. In both the checks run in order and the first match wins. A new
 * channel needs an entry in rawValue, displayName and allDistributionChannels, since parsing
 * searches that list.
 */
#include "QuilCore/DistributionChannel.h"

#include "QuilCore/Bundle.h"

#include <QuilPlatform/RawValueChoice.h>
#include <QuilPlatform/CodeSigning.h>

#include <QFileInfo>
#include <QHash>

namespace quil {

// The stable text form, which distributionChannelFromRaw turns back into a channel. Changing a
// word here makes texts stored with the old word unreadable.
QString rawValue(DistributionChannel channel)
{
    switch (channel) {
    case DistributionChannel::AppStore:
        return QStringLiteral("appStore");
    case DistributionChannel::Notarized:
        return QStringLiteral("notarized");
    case DistributionChannel::AdHoc:
        return QStringLiteral("adHoc");
    case DistributionChannel::TestFlight:
        return QStringLiteral("testFlight");
    case DistributionChannel::Xcode:
        return QStringLiteral("xcode");
    case DistributionChannel::Simulator:
        return QStringLiteral("simulator");
    case DistributionChannel::Unnotarized:
        return QStringLiteral("unnotarized");
    case DistributionChannel::Unsigned:
        return QStringLiteral("unsigned");
    case DistributionChannel::Enterprise:
        return QStringLiteral("enterprise");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new channel is not handled.
    return {};
}

std::optional<DistributionChannel> distributionChannelFromRaw(const QString &raw)
{
    return choiceFromRawValue(allDistributionChannels(), raw);
}

const QList<DistributionChannel> &allDistributionChannels()
{
    static const QList<DistributionChannel> all{
        DistributionChannel::AppStore,  DistributionChannel::Notarized,   DistributionChannel::AdHoc,
        DistributionChannel::TestFlight, DistributionChannel::Xcode,      DistributionChannel::Simulator,
        DistributionChannel::Unnotarized, DistributionChannel::Unsigned, DistributionChannel::Enterprise};
    return all;
}

// Hashes the raw text through the QString overload; equal channels have equal texts, so they hash
// alike.
size_t qHash(DistributionChannel channel, size_t seed)
{
    return qHash(rawValue(channel), seed);
}

// For people to read; unlike the raw value it is not used for parsing.
QString displayName(DistributionChannel channel)
{
    switch (channel) {
    case DistributionChannel::AppStore:
        return QStringLiteral("App Store");
    case DistributionChannel::Notarized:
        return QStringLiteral("Notarized");
    case DistributionChannel::AdHoc:
        return QStringLiteral("AdHoc");
    case DistributionChannel::TestFlight:
        return QStringLiteral("TestFlight");
    case DistributionChannel::Xcode:
        return QStringLiteral("Xcode");
    case DistributionChannel::Simulator:
        return QStringLiteral("Simulator");
    case DistributionChannel::Unnotarized:
        return QStringLiteral("Unnotarized");
    case DistributionChannel::Unsigned:
        return QStringLiteral("Unsigned");
    case DistributionChannel::Enterprise:
        return QStringLiteral("Enterprise");
    }
    return {};
}

bool isPublicRelease(DistributionChannel channel)
{
    return channel == DistributionChannel::AppStore || channel == DistributionChannel::Notarized;
}

// Public releases carry no badge; other channels show their display name.
std::optional<QString> badge(DistributionChannel channel)
{
    if (isPublicRelease(channel))
        return std::nullopt;
    return displayName(channel);
}

DistributionChannel detectDistributionChannel(const Bundle &bundle)
{
    // Comes first, so a process that allows debugging counts as Xcode even when a store receipt is
    // present.
    if (CodeSigning::allowsDebugging())
        return DistributionChannel::Xcode;
    const QString contents = bundle.bundlePath + QStringLiteral("/Contents");
    // The receipt is tested before the signature, so a signed bundle with a receipt is AppStore
    // and not Notarized.
    if (QFileInfo::exists(contents + QStringLiteral("/_MASReceipt/receipt")))
        return DistributionChannel::AppStore;
    if (hasCertificateSignature()) {
        // A certificate signature alone gives Unnotarized; the CodeResources file directly under
        // Contents makes it Notarized.
        return QFileInfo::exists(contents + QStringLiteral("/CodeResources")) ? DistributionChannel::Notarized
                                                                               : DistributionChannel::Unnotarized;
    }
    return DistributionChannel::Unsigned;
}

bool hasCertificateSignature()
{
    return CodeSigning::hasCertificateSignature();
}

// Judges by the profile alone. No profile means AppStore, and so does a profile that matches none
// of the checks.
DistributionChannel distributionChannelForProfile(const std::optional<ProvisioningProfile> &profile)
{
    if (!profile)
        return DistributionChannel::AppStore;
    // Tested before the device list, so a profile for all devices is Enterprise even if it also
    // lists some.
    if (profile->provisionsAllDevices)
        return DistributionChannel::Enterprise;
    // A device list splits on getTaskAllow: with it the build is Xcode, without it AdHoc.
    // betaReportsActive matters only when the list is empty.
    if (!profile->devices.isEmpty())
        return profile->getTaskAllow ? DistributionChannel::Xcode : DistributionChannel::AdHoc;
    if (profile->betaReportsActive)
        return DistributionChannel::TestFlight;
    return DistributionChannel::AppStore;
}

} // namespace quil
