/*
 * Gathers the facts that identify a running build and formats them for titles, credits and logs.
 * makeCurrent reads the names, version and toolchain code from a bundle's info dictionary, adds
 * the channel, commit hash and system details, and the text methods then work on that finished
 * value. current() does this once for the main bundle and keeps the result. The commit hash comes
 * from a provider held in a global behind a mutex, so the provider has to be set before the first
 * call of current() to show up there.
 */
#include "QuilCore/AppVersionInfo.h"

#include "QuilCore/Bundle.h"
#include "QuilCore/ProvisioningProfile.h"

#include <QuilPlatform/SystemInfo.h>

#include <mutex>

namespace quil {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
// The toolchain the project builds with; the compiler's version comes from the build.
const QString kToolchainName = QStringLiteral("GCC");

// Guards g_commitHashProvider for both the setter and the read in commitFromProvider.
std::mutex g_providerMutex;
std::function<QString()> g_commitHashProvider;

// Gives a value only when the entry really holds a string: a missing key or a number gives
// nullopt, so the caller's fallback applies. An empty string counts as present and suppresses the
// fallback.
std::optional<QString> infoString(const QVariantMap &info, const QString &key)
{
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// "1640" -> "16.4": everything but the last two digits is the major number, the
// first of the last two the minor.
QString toolchainVersion(const std::optional<QString> &code)
{
    // Two digits go to the minor part, so at least three characters are needed to leave something
    // for the major: "905" gives "9.0", while "90" gives "?".
    if (!code || code->size() < 3)
        return QStringLiteral("?");
    bool majorOk = false;
    bool minorOk = false;
    const int major = code->left(code->size() - 2).toInt(&majorOk);
    // Takes one character, so the last digit is dropped: "1641" reads as "16.4" just like "1640".
    const int minor = code->mid(code->size() - 2, 1).toInt(&minorOk);
    if (!majorOk || !minorOk)
        return QStringLiteral("?");
    return QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

QString commitFromProvider()
{
    // The provider runs while this lock is held, and the mutex is not recursive, so a provider
    // must not call setCommitHashProvider.
    std::lock_guard lock(g_providerMutex);
    if (!g_commitHashProvider)
        return {};
    const QString hash = g_commitHashProvider();
    // "unknown" is turned into an empty hash because the text methods leave out the hash when it
    // is empty.
    return hash == QLatin1String("unknown") ? QString() : hash;
}

} // namespace

const AppVersionInfo &AppVersionInfo::current()
{
    // Built on the first call and never refreshed; the language makes this initialisation
    // thread-safe.
    static const AppVersionInfo info = makeCurrent(Bundle::main());
    return info;
}

AppVersionInfo AppVersionInfo::makeCurrent(const Bundle &bundle)
{
    const QVariantMap &info = bundle.infoDictionary;
    AppVersionInfo result;
    const std::optional<ProvisioningProfile> profile = ProvisioningProfile::load(bundle);
    result.channel = detectDistributionChannel(bundle);
    result.commitHash = commitFromProvider();
    result.xcodeVersion = toolchainVersion(infoString(info, QStringLiteral("DTXcode")));
    // The display name wins, then the bundle name, then "App".
    result.appName = infoString(info, QStringLiteral("CFBundleDisplayName"))
                         .value_or(infoString(info, QStringLiteral("CFBundleName")).value_or(QStringLiteral("App")));
    result.version = infoString(info, QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0.0"));
    result.build = infoString(info, QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
    if (result.channel == DistributionChannel::AdHoc && profile) {
        result.adHocDeviceCount = static_cast<int>(profile->devices.size());
        result.profileExpiry = profile->expirationDate;
    }
    result.osDescription = currentOSDescription();
    result.hardwareModel = currentHardwareModel();
    result.sdkName = infoString(info, QStringLiteral("DTSDKName")).value_or(QStringLiteral("?"));
    return result;
}

void AppVersionInfo::setCommitHashProvider(std::function<QString()> provider)
{
    std::lock_guard lock(g_providerMutex);
    g_commitHashProvider = std::move(provider);
}

QString AppVersionInfo::versionAndBuild() const
{
    return version + QStringLiteral(" (") + build + QLatin1Char(')');
}

// A public release shows just name and version, such as "App v1.2 (34)"; other channels add their
// display name, as in "App v1.2 (34) Unsigned".
QString AppVersionInfo::shortDescription() const
{
    QString text = appName + QStringLiteral(" v") + versionAndBuild();
    if (!isPublicRelease(channel))
        text += QLatin1Char(' ') + displayName(channel);
    return text;
}

// The version line must stay first: creditsText and aboutPanelCredits drop the first entry by
// position and keep the rest. The hash line is left out when there is no hash.
QStringList AppVersionInfo::detailLines() const
{
    QStringList lines{QStringLiteral("Ver ") + version + kSeparator + QStringLiteral("Build ") + build};
    if (!commitHash.isEmpty())
        lines.append(QStringLiteral("Hash ") + commitHash);
    lines.append(toolchainLine());
    if (!isPublicRelease(channel))
        lines.append(displayName(channel));
    return lines;
}

QString AppVersionInfo::toolchainLine() const
{
    return kToolchainName + QLatin1Char(' ') + xcodeVersion + kSeparator + QStringLiteral("SDK ") + sdkName;
}

QString AppVersionInfo::creditsText() const
{
    return detailLines().mid(1).join(QLatin1Char('\n'));
}

QString AppVersionInfo::aboutPanelCredits() const
{
    // Each line is escaped before joining, so that a "<" or "&" in a value shows as text while the
    // <br> between the lines stays markup.
    QStringList escaped;
    for (const QString &line : detailLines().mid(1))
        escaped.append(line.toHtmlEscaped());
    return QStringLiteral("<p align=\"center\" style=\"font-size: small; color: #8a8a8e;\">")
           + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

// Builds one line for logs. Unlike shortDescription it names the channel for public releases too,
// and puts the hash in square brackets when there is one.
QString AppVersionInfo::diagnosticLine() const
{
    QString line = appName + QStringLiteral(" v") + versionAndBuild();
    if (!commitHash.isEmpty())
        line += QStringLiteral(" [") + commitHash + QLatin1Char(']');
    line += QLatin1Char(' ') + displayName(channel);
    if (channel == DistributionChannel::AdHoc && adHocDeviceCount) {
        line += QStringLiteral(" (") + QString::number(*adHocDeviceCount) + QStringLiteral(" device");
        // Zero also takes the plural: "0 devices", "1 device", "2 devices".
        if (*adHocDeviceCount != 1)
            line += QLatin1Char('s');
        if (profileExpiry)
            line += QStringLiteral(", expires ") + formatExpiryDate(*profileExpiry);
        line += QLatin1Char(')');
    }
    line += kSeparator + osDescription + kSeparator + hardwareModel + kSeparator + kToolchainName + QLatin1Char(' ')
            + xcodeVersion + QStringLiteral(" SDK ") + sdkName;
    return line;
}

QString AppVersionInfo::currentOSDescription()
{
    return SystemInfo::osDescription();
}

QString AppVersionInfo::currentHardwareModel()
{
    return SystemInfo::hardwareModel();
}

QString AppVersionInfo::formatExpiryDate(const QDateTime &date)
{
    // Digits only, so the format needs no locale.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace quil
