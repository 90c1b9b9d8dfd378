#pragma once

#include <QuilCore/ProvisioningProfile.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quil {

struct Bundle;

// How the running build was signed and provisioned, as its embedded profile
// states it. For display only; the envelope's signature is not verified. A
// plain value; current() is made once and may then be read from any thread.
struct SigningInfo {
    ProvisioningProfile profile;
    // The first of "TeamIdentifier".
    std::optional<QString> teamID;
    // "application-identifier" of the entitlements: team prefix, ".", bundle
    // identifier or "*".
    std::optional<QString> grantedApplicationIdentifier;
    // "keychain-access-groups" of the entitlements, in the profile's order.
    QStringList keychainAccessGroups;
    // The identifier of the install the profile was read from.
    std::optional<QString> bundleIdentifier;

    // The running build's, read once from Bundle::main(); none without a
    // readable embedded profile (always so on Linux installs today).
    static const std::optional<SigningInfo> &current();
    // Tries the same two places as ProvisioningProfile::load.
    static std::optional<SigningInfo> load(const Bundle &bundle);
    static std::optional<SigningInfo> fromProfileData(const QByteArray &data, std::optional<QString> bundleIdentifier);
    // None when the dictionary gives no profile.
    static std::optional<SigningInfo> fromProfileDictionary(const QVariantMap &dictionary,
                                                            std::optional<QString> bundleIdentifier);

    // The text before the first "." of the App ID, leading dots skipped.
    std::optional<QString> appIDPrefix() const;
    // None unless both the prefix and the team are known.
    std::optional<bool> appIDPrefixMatchesTeam() const;
    // The App ID ends with ".*".
    bool isWildcardAppID() const;
    // A wildcard App ID made concrete with the bundle identifier; otherwise the
    // App ID as granted.
    std::optional<QString> effectiveApplicationIdentifier() const;

    friend bool operator==(const SigningInfo &, const SigningInfo &) = default;
};

// "AdHoc", "Development", "App Store / TestFlight", "Enterprise".
QString displayName(ProvisioningProfile::Kind kind);
// "expired 3 days ago", "expires today", "1 day left", "45 days left"; empty
// without an expiration date. `now` is the caller's clock.
QString expiryText(const ProvisioningProfile &profile, const QDateTime &now);

} // namespace quil
