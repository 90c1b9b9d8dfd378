/*
 * Tests the distribution channels, how version details are gathered from a bundle, and the text
 * built from them. Gathering tests pass an in-memory bundle from bundleWithInfo to makeCurrent,
 * while formatting tests start from the fixed value made by studio and so depend on neither the
 * bundle nor the machine. Channel detection runs against marker files that touch creates in a
 * temporary directory. The commit hash provider is shared static state, so tests that need one
 * install it through ProviderScope, and tests expecting no hash rely on it being cleared.
 */
#include <QuilCore/AppVersionInfo.h>
#include <QuilCore/Bundle.h>
#include <QuilCore/DistributionChannel.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Sets the commit provider for one test and clears it afterwards.
class ProviderScope {
public:
    // The lambda holds its own copy of the hash, so the installed provider does not refer back to
    // this object.
    explicit ProviderScope(QString hash)
    {
        AppVersionInfo::setCommitHashProvider([hash] { return hash; });
    }
    // This installs an empty function and does not restore an earlier provider, so nested scopes
    // would leave the outer one without its hash.
    ~ProviderScope() { AppVersionInfo::setCommitHashProvider({}); }
};

// The values are positional and many share the type QString, so swapping two of them would still
// compile. The empty optionals leave the device count and profile expiry unset until a test fills
// them in.
AppVersionInfo studio(DistributionChannel channel, QString hash = QStringLiteral("1a2b3c4"))
{
    return AppVersionInfo{QStringLiteral("Studio"),
                          QStringLiteral("2.4"),
                          QStringLiteral("311"),
                          std::move(hash),
                          channel,
                          std::nullopt,
                          std::nullopt,
                          QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                          QStringLiteral("ThinkPad X1"),
                          QStringLiteral("12.2"),
                          QStringLiteral("Qt 6.4.2")};
}

// The path is meant not to exist, so channel detection finds no marker files there and the
// fallback test can expect Unsigned.
Bundle bundleWithInfo(QVariantMap info)
{
    Bundle bundle;
    bundle.bundlePath = QStringLiteral("/nonexistent-install");
    bundle.infoDictionary = std::move(info);
    return bundle;
}

// Parent directories are made first because opening a QFile does not create them. A failed
// assertion returns from this helper only; the calling test carries on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// The table order matters as well as its content, since each entry is compared with the channel at
// the same index.
TEST(DistributionChannel, RawValuesNamesAndBadges)
{
    struct Case { DistributionChannel channel; const char *raw; const char *name; bool isPublic; };
    const Case cases[] = {
        {DistributionChannel::AppStore, "appStore", "App Store", true},
        {DistributionChannel::Notarized, "notarized", "Notarized", true},
        {DistributionChannel::AdHoc, "adHoc", "AdHoc", false},
        {DistributionChannel::TestFlight, "testFlight", "TestFlight", false},
        {DistributionChannel::Xcode, "xcode", "Xcode", false},
        {DistributionChannel::Simulator, "simulator", "Simulator", false},
        {DistributionChannel::Unnotarized, "unnotarized", "Unnotarized", false},
        {DistributionChannel::Unsigned, "unsigned", "Unsigned", false},
        {DistributionChannel::Enterprise, "enterprise", "Enterprise", false},
    };
    // This has to be fatal: the loop below indexes the channel list by the table's size and would
    // run past the end of a shorter list.
    ASSERT_EQ(allDistributionChannels().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allDistributionChannels()[qsizetype(i)], c.channel);
        EXPECT_EQ(rawValue(c.channel), QString::fromUtf8(c.raw));
        EXPECT_EQ(distributionChannelFromRaw(QString::fromUtf8(c.raw)), c.channel);
        EXPECT_EQ(displayName(c.channel), QString::fromUtf8(c.name));
        EXPECT_EQ(isPublicRelease(c.channel), c.isPublic);
        // Public releases carry no badge; for the others the badge is the display name.
        EXPECT_EQ(badge(c.channel), c.isPublic ? std::nullopt : std::optional<QString>(QString::fromUtf8(c.name)));
    }
    // Parsing is exact: a different case, an added space, the display name or an empty string
    // gives no channel.
    for (const char *raw : {"", "AppStore", "App Store", "unsigned ", "UNSIGNED"})
        EXPECT_EQ(distributionChannelFromRaw(QString::fromUtf8(raw)), std::nullopt) << raw;
}

// The steps build on one directory, so their order counts. The receipt comes last because it
// changes the result to AppStore, which would hide what the code resources do alone.
TEST(DistributionChannel, LinuxInstallIsUnsignedUnlessAReceiptIsPresent)
{
    QTemporaryDir dir;
    Bundle bundle;
    bundle.bundlePath = dir.path();
    EXPECT_EQ(detectDistributionChannel(bundle), DistributionChannel::Unsigned);

    // Code resources mean nothing without a certificate signature.
    touch(dir.filePath(QStringLiteral("Contents/CodeResources")));
    EXPECT_FALSE(hasCertificateSignature());
    EXPECT_EQ(detectDistributionChannel(bundle), DistributionChannel::Unsigned);

    touch(dir.filePath(QStringLiteral("Contents/_MASReceipt/receipt")));
    EXPECT_EQ(detectDistributionChannel(bundle), DistributionChannel::AppStore);
}

// The operating system and hardware values vary by machine, so they are compared with the
// functions that supply them and not with literals.
TEST(AppVersionInfo, BundleWithoutInformationTakesTheFallbacks)
{
    const AppVersionInfo info = AppVersionInfo::makeCurrent(bundleWithInfo({}));
    EXPECT_EQ(info.appName, QStringLiteral("App"));
    EXPECT_EQ(info.version, QStringLiteral("0.0"));
    EXPECT_EQ(info.build, QStringLiteral("0"));
    EXPECT_EQ(info.xcodeVersion, QStringLiteral("?"));
    EXPECT_EQ(info.sdkName, QStringLiteral("?"));
    EXPECT_EQ(info.commitHash, QString());
    EXPECT_EQ(info.channel, DistributionChannel::Unsigned);
    EXPECT_EQ(info.adHocDeviceCount, std::nullopt);
    EXPECT_EQ(info.profileExpiry, std::nullopt);
    EXPECT_EQ(info.osDescription, AppVersionInfo::currentOSDescription());
    EXPECT_EQ(info.hardwareModel, AppVersionInfo::currentHardwareModel());
}

TEST(AppVersionInfo, ReadsTheInformationDictionaryAsStringsOnly)
{
    const AppVersionInfo info = AppVersionInfo::makeCurrent(bundleWithInfo({
        {QStringLiteral("CFBundleName"), QStringLiteral("Short")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4")},
        {QStringLiteral("CFBundleVersion"), 311}, // a number counts as missing
        {QStringLiteral("DTSDKName"), QStringLiteral("Qt 6.4.2")},
    }));
    EXPECT_EQ(info.appName, QStringLiteral("Short"));
    EXPECT_EQ(info.version, QStringLiteral("2.4"));
    // The numeric 311 is not converted; the build takes the same "0" as when the key is absent.
    EXPECT_EQ(info.build, QStringLiteral("0"));
    EXPECT_EQ(info.sdkName, QStringLiteral("Qt 6.4.2"));

    // With both names present the display name wins; the case above shows the short name used when
    // it stands alone.
    const AppVersionInfo display = AppVersionInfo::makeCurrent(bundleWithInfo({
        {QStringLiteral("CFBundleName"), QStringLiteral("Short")},
        {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Display")},
    }));
    EXPECT_EQ(display.appName, QStringLiteral("Display"));
}

// In the accepted codes the first two digits give the major version without a leading zero and the
// third gives the minor, so "0940" becomes 9.4. Codes that are too short, contain letters or are
// empty give "?", and so does the integer 1640, although the same digits as text are accepted.
TEST(AppVersionInfo, DecodesTheToolchainVersion)
{
    struct Case { QVariant code; const char *expected; };
    const Case cases[] = {
        {QStringLiteral("1640"), "16.4"}, {QStringLiteral("2650"), "26.5"}, {QStringLiteral("0940"), "9.4"},
        {QStringLiteral("1220"), "12.2"}, {QStringLiteral("12"), "?"},     {QStringLiteral("ab40"), "?"},
        {QStringLiteral("16x0"), "?"},    {1640, "?"},                     {QString(), "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toString().toStdString());
        const AppVersionInfo info = AppVersionInfo::makeCurrent(bundleWithInfo({{QStringLiteral("DTXcode"), c.code}}));
        EXPECT_EQ(info.xcodeVersion, QString::fromUtf8(c.expected));
    }
}

// Each block ends its provider's scope before the next begins, so the two hashes cannot mix.
TEST(AppVersionInfo, CommitComesFromTheProviderAndUnknownMeansNone)
{
    {
        ProviderScope provider(QStringLiteral("1a2b3c4"));
        EXPECT_EQ(AppVersionInfo::makeCurrent(bundleWithInfo({})).commitHash, QStringLiteral("1a2b3c4"));
    }
    {
        ProviderScope provider(QStringLiteral("unknown"));
        const AppVersionInfo info = AppVersionInfo::makeCurrent(bundleWithInfo({}));
        EXPECT_EQ(info.commitHash, QString());
        // The three lines are version, toolchain and channel. With a hash there would be four, as
        // the text forms test shows.
        EXPECT_EQ(info.detailLines().size(), 3);
        EXPECT_FALSE(info.creditsText().contains(QStringLiteral("Hash")));
        EXPECT_FALSE(info.diagnosticLine().contains(QLatin1Char('[')));
    }
}

TEST(AppVersionInfo, TextForms)
{
    const AppVersionInfo unnotarized = studio(DistributionChannel::Unnotarized);
    EXPECT_EQ(unnotarized.versionAndBuild(), QStringLiteral("2.4 (311)"));
    EXPECT_EQ(unnotarized.shortDescription(), QStringLiteral("Studio v2.4 (311) Unnotarized"));
    EXPECT_EQ(unnotarized.toolchainLine(), QStringLiteral("GCC 12.2 \u00B7 SDK Qt 6.4.2"));
    EXPECT_EQ(unnotarized.detailLines(),
              QStringList({QStringLiteral("Ver 2.4 \u00B7 Build 311"), QStringLiteral("Hash 1a2b3c4"),
                           QStringLiteral("GCC 12.2 \u00B7 SDK Qt 6.4.2"), QStringLiteral("Unnotarized")}));
    // The credits are the detail lines without the first one, joined by line breaks.
    EXPECT_EQ(unnotarized.creditsText(),
              QStringLiteral("Hash 1a2b3c4\nGCC 12.2 \u00B7 SDK Qt 6.4.2\nUnnotarized"));
    // Here the compiler and SDK are separated by a plain space, unlike in the toolchain line,
    // because the dot already divides the larger pieces.
    EXPECT_EQ(unnotarized.diagnosticLine(),
              QStringLiteral("Studio v2.4 (311) [1a2b3c4] Unnotarized \u00B7 Debian GNU/Linux 12 (bookworm) \u00B7 "
                             "ThinkPad X1 \u00B7 GCC 12.2 SDK Qt 6.4.2"));

    // Public channels vanish from the short description and detail lines, but the diagnostic line
    // still names them. The empty hash also removes the bracketed piece, so the channel name
    // directly follows the build.
    for (const DistributionChannel channel : {DistributionChannel::AppStore, DistributionChannel::Notarized}) {
        const AppVersionInfo release = studio(channel, QString());
        SCOPED_TRACE(rawValue(channel).toStdString());
        EXPECT_EQ(release.shortDescription(), QStringLiteral("Studio v2.4 (311)"));
        EXPECT_EQ(release.detailLines(),
                  QStringList({QStringLiteral("Ver 2.4 \u00B7 Build 311"), QStringLiteral("GCC 12.2 \u00B7 SDK Qt 6.4.2")}));
        EXPECT_TRUE(release.diagnosticLine().startsWith(QStringLiteral("Studio v2.4 (311) ") + displayName(channel)
                                                        + QStringLiteral(" \u00B7 ")));
    }
}

TEST(AppVersionInfo, AdHocDevicePieceOfTheDiagnosticLine)
{
    const QDateTime expiry(QDate(2026, 2, 1), QTime(12, 0)); // local noon: the same day in the system zone
    struct Case { std::optional<int> count; std::optional<QDateTime> expiry; DistributionChannel channel; const char *piece; };
    // The count decides whether brackets appear at all: an expiry without a count is not shown,
    // while a count without an expiry is. A count of 1 takes the singular. Outside AdHoc both
    // values are ignored even when set.
    const Case cases[] = {
        {1, expiry, DistributionChannel::AdHoc, " AdHoc (1 device, expires 2026-02-01) \u00B7 "},
        {3, expiry, DistributionChannel::AdHoc, " AdHoc (3 devices, expires 2026-02-01) \u00B7 "},
        {3, std::nullopt, DistributionChannel::AdHoc, " AdHoc (3 devices) \u00B7 "},
        {std::nullopt, expiry, DistributionChannel::AdHoc, " AdHoc \u00B7 "},
        {3, expiry, DistributionChannel::Unsigned, " Unsigned \u00B7 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.piece);
        AppVersionInfo info = studio(c.channel);
        info.adHocDeviceCount = c.count;
        info.profileExpiry = c.expiry;
        EXPECT_EQ(info.diagnosticLine(),
                  QStringLiteral("Studio v2.4 (311) [1a2b3c4]") + QString::fromUtf8(c.piece)
                      + QStringLiteral("Debian GNU/Linux 12 (bookworm) \u00B7 ThinkPad X1 \u00B7 GCC 12.2 SDK Qt 6.4.2"));
    }
}

TEST(AppVersionInfo, AboutCreditsAreEscapedCentredRichText)
{
    AppVersionInfo info = studio(DistributionChannel::Unsigned);
    // Angle brackets in a field show that values are escaped while the markup around them is not.
    info.sdkName = QStringLiteral("Qt <6>");
    const QString credits = info.aboutPanelCredits();
    // Only the start of the paragraph tag is matched, which leaves room for further attributes
    // after the alignment.
    EXPECT_TRUE(credits.startsWith(QStringLiteral("<p align=\"center\"")));
    // The line breaks must become tags after escaping, or separately from it; otherwise they would
    // show up as literal text.
    EXPECT_TRUE(credits.contains(QStringLiteral("Hash 1a2b3c4<br>GCC 12.2 \u00B7 SDK Qt &lt;6&gt;<br>Unsigned</p>")));
    EXPECT_FALSE(credits.contains(QStringLiteral("Ver 2.4")));
}
