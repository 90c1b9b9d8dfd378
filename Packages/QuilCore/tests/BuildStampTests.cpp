#include <QuilCore/AppVersionInfo.h>
#include <QuilCore/BuildStamp.h>
#include <QuilCore/Bundle.h>

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The checkout's answer to a git question, or nothing outside git.
std::optional<QString> git(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), QStringLiteral(QUIL_SOURCE_DIR)} + arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(BuildStamp, CarriesTheCommitAndBuildNumberOfTheCheckout)
{
    const std::optional<QString> head = git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    if (!head) {
        EXPECT_EQ(BuildStamp::commitHash(), QStringLiteral("unknown"));
        EXPECT_EQ(BuildStamp::buildNumber(), QStringLiteral("0"));
        return;
    }
    EXPECT_EQ(BuildStamp::commitHash(), head->left(7));
    const std::optional<QString> shortHash = git({QStringLiteral("rev-parse"), QStringLiteral("--short=7"), QStringLiteral("HEAD")});
    ASSERT_TRUE(shortHash);
    EXPECT_TRUE(shortHash->startsWith(BuildStamp::commitHash())) << shortHash->toStdString();
    EXPECT_EQ(BuildStamp::buildNumber(), git({QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}));
}

TEST(BuildStamp, MainBundleDescribesThisBinary)
{
    const Bundle &bundle = Bundle::main();
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("org.quil.QuilVideo"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(BuildStamp::version()).hasMatch());
    EXPECT_TRUE(BuildStamp::sdkName().startsWith(QStringLiteral("Qt 6.")));

    AppVersionInfo::setCommitHashProvider(&BuildStamp::commitHash);
    const AppVersionInfo info = AppVersionInfo::makeCurrent(bundle);
    AppVersionInfo::setCommitHashProvider({});
    EXPECT_EQ(info.appName, QStringLiteral("QuilVideo"));
    EXPECT_EQ(info.version, BuildStamp::version());
    EXPECT_EQ(info.build, BuildStamp::buildNumber());
    EXPECT_EQ(info.channel, DistributionChannel::Unsigned);
    if (BuildStamp::commitHash() != QLatin1String("unknown")) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{7}$")).match(info.commitHash).hasMatch());
        EXPECT_EQ(info.commitHash, BuildStamp::commitHash());
        EXPECT_TRUE(info.creditsText().startsWith(QStringLiteral("Hash ") + BuildStamp::commitHash() + QLatin1Char('\n')));
    }
    EXPECT_TRUE(info.diagnosticLine().startsWith(QStringLiteral("QuilVideo v") + BuildStamp::version() + QStringLiteral(" (")
                                                 + BuildStamp::buildNumber() + QLatin1Char(')')));
    EXPECT_TRUE(info.detailLines().contains(QStringLiteral("Unsigned")));
}
