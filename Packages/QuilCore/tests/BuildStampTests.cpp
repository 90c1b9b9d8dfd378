/*
 * Compares the stamp values compiled into this binary with what git reports for the source
 * checkout, and reruns the stamp script on a temporary folder to see how its header changes. Git
 * questions and script runs go through one process helper that turns a failure into an empty
 * optional, so a source tree outside git is an expected case and not an error. The middle test
 * follows the stamped values into the bundle and the version info texts built from it.
 */
#include <QuilCore/AppVersionInfo.h>
#include <QuilCore/BuildStamp.h>
#include <QuilCore/Bundle.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// The program's standard output when it succeeds.
std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    // Leaving early on a timeout destroys the QProcess, which kills a child that is still running.
    QProcess process;
    process.start(program, arguments);
    // A program that can't be started also ends here, since waitForFinished then returns false.
    // The exit code means something only after a normal exit, so the exit status is tested before
    // it.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Git ends its answer with a newline, which would break the exact comparisons in the tests.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A checkout's answer to a git question, or nothing outside git.
std::optional<QString> git(const QStringList &arguments, const QString &checkout = QStringLiteral(QUIL_SOURCE_DIR))
{
    return run(QStringLiteral("git"), QStringList{QStringLiteral("-C"), checkout} + arguments);
}

// Runs the build's stamp script on `sources` and gives the header it writes.
QString stamp(const QString &sources, const QString &output)
{
    // CMake needs the -D definitions before -P, or the script doesn't see them. The version is
    // fixed at 1.2.3 so that the test can look for it in the header.
    const std::optional<QString> result =
        run(QStringLiteral(QUIL_CMAKE_COMMAND),
            {QStringLiteral("-DSOURCE_DIR=") + sources, QStringLiteral("-DOUTPUT=") + output,
             QStringLiteral("-DTEMPLATE=" QUIL_STAMP_TEMPLATE), QStringLiteral("-DQUIL_VERSION=1.2.3"),
             QStringLiteral("-DQUIL_COMPILER_CODE=1220"), QStringLiteral("-P"), QStringLiteral(QUIL_STAMP_SCRIPT)});
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. If no
    // header can be opened, the empty string makes the callers' checks fail as well.
    EXPECT_TRUE(result);
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(BuildStamp, CarriesTheCommitAndBuildNumberOfTheCheckout)
{
    const std::optional<QString> head = git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // Built from a tree without git, the stamp must hold its fallback values, and there is nothing
    // further to compare.
    if (!head) {
        EXPECT_EQ(BuildStamp::commitHash(), QStringLiteral("unknown"));
        EXPECT_EQ(BuildStamp::buildNumber(), QStringLiteral("0"));
        return;
    }
    EXPECT_EQ(BuildStamp::commitHash(), head->left(7));
    // Git prints more than seven digits when seven would be ambiguous, so the stamp only has to be
    // a prefix of this answer.
    const std::optional<QString> shortHash = git({QStringLiteral("rev-parse"), QStringLiteral("--short=7"), QStringLiteral("HEAD")});
    ASSERT_TRUE(shortHash);
    EXPECT_TRUE(shortHash->startsWith(BuildStamp::commitHash())) << shortHash->toStdString();
    // The count covers the commits reachable from HEAD. If git fails here, the empty optional is
    // unequal to any string and the check fails.
    EXPECT_EQ(BuildStamp::buildNumber(), git({QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")}));
}

TEST(BuildStamp, MainBundleDescribesThisBinary)
{
    const Bundle &bundle = Bundle::main();
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("org.quil.QuilVideo"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(BuildStamp::version()).hasMatch());
    EXPECT_TRUE(BuildStamp::sdkName().startsWith(QStringLiteral("Qt 6.")));

    // The provider is shared by the whole process, so it is set just for makeCurrent and cleared
    // again before the checks. The info must therefore keep the hash itself, as it is read after
    // the clearing.
    AppVersionInfo::setCommitHashProvider(&BuildStamp::commitHash);
    const AppVersionInfo info = AppVersionInfo::makeCurrent(bundle);
    AppVersionInfo::setCommitHashProvider({});
    EXPECT_EQ(info.appName, QStringLiteral("QuilVideo"));
    EXPECT_EQ(info.version, BuildStamp::version());
    EXPECT_EQ(info.build, BuildStamp::buildNumber());
    EXPECT_EQ(info.channel, DistributionChannel::Unsigned);
    // The fallback "unknown" is not seven hex digits, so the hash checks apply only to a build
    // made inside git.
    if (BuildStamp::commitHash() != QLatin1String("unknown")) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{7}$")).match(info.commitHash).hasMatch());
        EXPECT_EQ(info.commitHash, BuildStamp::commitHash());
        EXPECT_TRUE(info.creditsText().startsWith(QStringLiteral("Hash ") + BuildStamp::commitHash() + QLatin1Char('\n')));
    }
    // With version 1.2.3 and build 45 the line has to begin "QuilVideo v1.2.3 (45)"; what follows
    // is left open.
    EXPECT_TRUE(info.diagnosticLine().startsWith(QStringLiteral("QuilVideo v") + BuildStamp::version() + QStringLiteral(" (")
                                                 + BuildStamp::buildNumber() + QLatin1Char(')')));
    EXPECT_TRUE(info.detailLines().contains(QStringLiteral("Unsigned")));
}

TEST(BuildStamp, ScriptSaysSoOutsideGitAndFollowsNewCommits)
{
    QTemporaryDir sources;
    QTemporaryDir build;
    const QString header = build.filePath(QStringLiteral("BuildStampValues.h"));
    const QString outside = stamp(sources.path(), header);
    EXPECT_TRUE(outside.contains(QStringLiteral("QUIL_STAMP_COMMIT_HASH \"unknown\"")));
    EXPECT_TRUE(outside.contains(QStringLiteral("QUIL_STAMP_BUILD_NUMBER \"0\"")));
    EXPECT_TRUE(outside.contains(QStringLiteral("QUIL_STAMP_VERSION \"1.2.3\"")));

    // Git refuses to commit without an identity. Passing it with -c keeps the test independent of
    // the machine's git settings.
    const QStringList identity{QStringLiteral("-c"), QStringLiteral("user.name=Test"), QStringLiteral("-c"),
                               QStringLiteral("user.email=test@example.invalid")};
    // The same folder becomes a checkout only now, after the checks that need it outside git.
    ASSERT_TRUE(git({QStringLiteral("init"), QStringLiteral("-q")}, sources.path()));
    // Empty commits are enough to move HEAD. The header path stays the same, so a script that kept
    // the first round's header would fail in the second.
    for (const char *message : {"first", "second"}) {
        ASSERT_TRUE(git(identity + QStringList{QStringLiteral("commit"), QStringLiteral("-q"),
                                               QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                                               QString::fromUtf8(message)},
                        sources.path()));
        const QString head = git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, sources.path()).value_or(QString());
        const QString inside = stamp(sources.path(), header);
        EXPECT_TRUE(inside.contains(QStringLiteral("QUIL_STAMP_COMMIT_HASH \"") + head.left(7) + QLatin1Char('"')))
            << inside.toStdString();
    }
    EXPECT_TRUE(stamp(sources.path(), header).contains(QStringLiteral("QUIL_STAMP_BUILD_NUMBER \"2\"")));
}
