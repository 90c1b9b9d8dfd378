/*
 * Reads signing facts out of a provisioning profile dictionary and derives the App ID values and
 * the expiry wording shown to the user. Both entry points, one for a bundle and one for raw
 * profile data, obtain a dictionary and pass it to fromProfileDictionary, which does the
 * extraction. A missing or unparsable profile gives no result at all, whereas a missing team or
 * entitlement just leaves that field unset. The derived queries build on appIDPrefix and return
 * nullopt where their inputs are unknown.
 */
#include "QuilBuildInfoKit/SigningInfo.h"

#include <QuilCore/Bundle.h>

namespace quil {

namespace {

// All or nothing: a value that is not a list, or a list with a single non-string element, yields
// nullopt rather than a partial list. An empty list is valid and yields an empty result.
std::optional<QStringList> stringList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// The suffix carries its own leading space: 1 with " left" gives "1 day left", and 2 with " ago"
// gives "2 days ago".
QString dayCount(int days, const char *suffix)
{
    return QString::number(days) + QStringLiteral(" day") + (days == 1 ? QString() : QStringLiteral("s"))
           + QLatin1String(suffix);
}

} // namespace

const std::optional<SigningInfo> &SigningInfo::current()
{
    // Loaded on the first call and kept for the life of the process, including a result of
    // nullopt. Initialisation of a local static is thread-safe.
    static const std::optional<SigningInfo> info = load(Bundle::main());
    return info;
}

std::optional<SigningInfo> SigningInfo::load(const Bundle &bundle)
{
    const std::optional<QVariantMap> dictionary = ProvisioningProfile::embeddedDictionary(bundle);
    if (!dictionary)
        return std::nullopt;
    return fromProfileDictionary(*dictionary, bundle.bundleIdentifier());
}

std::optional<SigningInfo> SigningInfo::fromProfileData(const QByteArray &data, std::optional<QString> bundleIdentifier)
{
    const std::optional<QVariantMap> dictionary = ProvisioningProfile::dictionaryFromData(data);
    if (!dictionary)
        return std::nullopt;
    return fromProfileDictionary(*dictionary, std::move(bundleIdentifier));
}

std::optional<SigningInfo> SigningInfo::fromProfileDictionary(const QVariantMap &dictionary,
                                                              std::optional<QString> bundleIdentifier)
{
    std::optional<ProvisioningProfile> profile = ProvisioningProfile::fromDictionary(dictionary);
    if (!profile)
        return std::nullopt;
    SigningInfo info;
    info.profile = std::move(*profile);
    info.bundleIdentifier = std::move(bundleIdentifier);
    // The first listed team is taken. A missing, malformed or empty list leaves teamID unset,
    // which later makes the prefix comparison unknown rather than false.
    if (const std::optional<QStringList> teams = stringList(dictionary.value(QStringLiteral("TeamIdentifier")));
        teams && !teams->isEmpty())
        info.teamID = teams->first();
    const QVariant entitlementsValue = dictionary.value(QStringLiteral("Entitlements"));
    // The type is checked first so that absent or malformed entitlements leave the application
    // identifier unset and the keychain groups at their default.
    if (entitlementsValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entitlements = entitlementsValue.toMap();
        const QVariant appID = entitlements.value(QStringLiteral("application-identifier"));
        if (appID.typeId() == QMetaType::QString)
            info.grantedApplicationIdentifier = appID.toString();
        info.keychainAccessGroups =
            stringList(entitlements.value(QStringLiteral("keychain-access-groups"))).value_or(QStringList());
    }
    return info;
}

std::optional<QString> SigningInfo::appIDPrefix() const
{
    if (!grantedApplicationIdentifier)
        return std::nullopt;
    // Skipping empty parts means a leading dot does not give an empty prefix, and an identifier
    // that is empty or consists of dots has no prefix at all.
    const QStringList pieces = grantedApplicationIdentifier->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.first();
}

// Has three outcomes: nullopt means that the prefix or the team is unknown, which callers must
// keep apart from a real mismatch. The comparison is case-sensitive.
std::optional<bool> SigningInfo::appIDPrefixMatchesTeam() const
{
    const std::optional<QString> prefix = appIDPrefix();
    if (!prefix || !teamID)
        return std::nullopt;
    return *prefix == *teamID;
}

bool SigningInfo::isWildcardAppID() const
{
    // Needs a dot before the asterisk: "ZZ99.*" counts, a bare "*" does not.
    return grantedApplicationIdentifier && grantedApplicationIdentifier->endsWith(QStringLiteral(".*"));
}

std::optional<QString> SigningInfo::effectiveApplicationIdentifier() const
{
    // For a wildcard, everything after the prefix is replaced by the bundle identifier: "ZZ99.*"
    // with "org.quil.QuilVideo" becomes "ZZ99.org.quil.QuilVideo". If the bundle identifier is
    // missing, the granted value is returned with its asterisk.
    const std::optional<QString> prefix = appIDPrefix();
    if (isWildcardAppID() && prefix && bundleIdentifier)
        return *prefix + QLatin1Char('.') + *bundleIdentifier;
    return grantedApplicationIdentifier;
}

QString displayName(ProvisioningProfile::Kind kind)
{
    switch (kind) {
    case ProvisioningProfile::Kind::AdHoc:
        return QStringLiteral("AdHoc");
    case ProvisioningProfile::Kind::Development:
        return QStringLiteral("Development");
    case ProvisioningProfile::Kind::AppStore:
        return QStringLiteral("App Store / TestFlight");
    case ProvisioningProfile::Kind::Enterprise:
        return QStringLiteral("Enterprise");
    }
    // Reached only for a value outside the enumerators above. Leaving out a default case lets the
    // compiler warn when a new kind is not handled.
    return {};
}

QString expiryText(const ProvisioningProfile &profile, const QDateTime &now)
{
    const std::optional<int> days = profile.daysUntilExpiration(now);
    if (!days)
        return {};
    // The count is negated so that -2 reads "expired 2 days ago". Zero has its own wording below,
    // so "0 days left" does not occur.
    if (*days < 0)
        return QStringLiteral("expired ") + dayCount(-*days, " ago");
    if (*days == 0)
        return QStringLiteral("expires today");
    return dayCount(*days, " left");
}

} // namespace quil
