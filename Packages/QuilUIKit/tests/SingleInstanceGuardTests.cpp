/*
 * Tests a guard that lets one copy of the program run, by owning a name on the session bus and
 * holding a lock file. A guard keeps its claim for as long as it lives, so the scopes in these
 * tests decide when the claim is given up. A later guard finds the claim taken, writes a report,
 * asks the first to show its window and calls quit. Logging and quitting go through options, so
 * the tests can record both and carry on. Other launches are played by a second bus connection, by
 * a guard without a bus, and finally by a real child process.
 */
#include "QuilUIKit/SingleInstanceGuard.h"

#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// A second connection to the test's private session bus: another launch as
// the bus sees it.
class SecondLaunch {
public:
    // sessionBus() is one shared connection per process, so a named one is opened to get a
    // separate identity on the bus. Asking for a name already in use returns the existing
    // connection, so one object of this class should live at a time.
    SecondLaunch() : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second-launch"))) {}
    // Frees the connection name, so that the next test gets a new connection.
    ~SecondLaunch() { QDBusConnection::disconnectFromBus(QStringLiteral("second-launch")); }
    QDBusConnection connection() const { return m_connection; }

private:
    QDBusConnection m_connection;
};

// Replaces the outside effects: no alert is shown, lines are collected, and quit adds to a counter
// where a real one would end the test program. The list and the counter are captured by reference
// and must outlive the options.
SingleInstanceGuard::Options silentOptions(QStringList &lines, int &quits)
{
    SingleInstanceGuard::Options options;
    options.message = QStringLiteral("Only one instance of this app is allowed.");
    options.alert = SingleInstanceGuard::Alert::Silent;
    options.log = [&lines](const QString &line) { lines.append(line); };
    options.quit = [&quits] { ++quits; };
    return options;
}

TEST(SingleInstanceGuard, ASecondLaunchReportsTheOwnerWakesItAndQuits)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QStringList firstLines;
    int firstQuits = 0;
    SingleInstanceGuard first;
    QSignalSpy shown(&first, &SingleInstanceGuard::showStationWindowRequested);
    EXPECT_EQ(first.enforce(silentOptions(firstLines, firstQuits)), SingleInstanceGuard::Outcome::FirstInstance);
    EXPECT_TRUE(firstLines.isEmpty());
    EXPECT_EQ(firstQuits, 0);

    SecondLaunch launch;
    QStringList lines;
    int quits = 0;
    {
        SingleInstanceGuard second(launch.connection());
        EXPECT_EQ(second.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::Duplicate);
    }
    EXPECT_EQ(quits, 1);
    // The request to show the window travels over the bus, so it arrives when the event loop runs
    // and not within enforce.
    EXPECT_TRUE(test::waitFor([&] { return shown.count() == 1; }));

    // Both connections belong to this process, so the owner's pid is ours.
    const auto pid = QString::number(::getpid());
    // The report has three lines here: a heading, one line for the other instance and a closing
    // line. The assertion also protects the indexing below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[SingleInstanceGuard] duplicate launch detected — our pid=%1; found 1 other instance(s):").arg(pid));
    // The launch date differs from run to run, so the line is compared up to it and after it.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[SingleInstanceGuard]   pid=%1 launchDate=").arg(pid))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" activationPolicy=unknown isHidden=? isFinishedLaunching=? isActive=? "
                                                 "ownsMenuBar=? bundleURL=%1").arg(QCoreApplication::applicationFilePath())))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("[SingleInstanceGuard] terminating self"));

    // The name stays with the first instance.
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner(QLatin1String(SingleInstanceGuard::kServiceName)).value(),
              QDBusConnection::sessionBus().baseService());
}

// The next guard uses another connection, so its success shows that the name was really released
// and not just still held by the same connection.
TEST(SingleInstanceGuard, TheNameIsFreeAgainWhenTheOwnerEnds)
{
    QStringList lines;
    int quits = 0;
    {
        SingleInstanceGuard first;
        ASSERT_EQ(first.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::FirstInstance);
    }
    SecondLaunch launch;
    SingleInstanceGuard next(launch.connection());
    EXPECT_EQ(next.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::FirstInstance);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(quits, 0);
}

// A bypassed launch takes no part in the check, so it adds neither lines nor a quit. The second
// call, on the same guard, is a normal duplicate and accounts for all three lines and the one
// quit.
TEST(SingleInstanceGuard, TheBypassArgumentLetsTwoRunAndReportsNothing)
{
    QStringList lines;
    int quits = 0;
    SingleInstanceGuard first;
    ASSERT_EQ(first.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::FirstInstance);
    SecondLaunch launch;
    SingleInstanceGuard second(launch.connection());
    auto options = silentOptions(lines, quits);
    options.bypassArgument = QStringLiteral("--second");
    EXPECT_EQ(second.enforce(options, {QStringLiteral("QuilVideo"), QStringLiteral("--second")}),
              SingleInstanceGuard::Outcome::Bypassed);
    // Only exactly that argument counts.
    EXPECT_EQ(second.enforce(options, {QStringLiteral("QuilVideo"), QStringLiteral("--second=1")}),
              SingleInstanceGuard::Outcome::Duplicate);
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(quits, 1);
}

TEST(SingleInstanceGuard, ReportWritesUnknownsInTheirForms)
{
    SingleInstanceGuard::Instance known;
    known.pid = 41;
    // The 89 milliseconds check the padding: they must be written as .089.
    known.launchDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    known.executable = QStringLiteral("/usr/bin/QuilVideo");
    SingleInstanceGuard::Instance unknown;
    // Nothing but the pid is set, so the missing date and path must both appear as question marks.
    unknown.pid = 42;
    EXPECT_EQ(SingleInstanceGuard::reportLines(7, {known, unknown}),
              (QStringList{
                  QStringLiteral("[SingleInstanceGuard] duplicate launch detected — our pid=7; found 2 other instance(s):"),
                  QStringLiteral("[SingleInstanceGuard]   pid=41 launchDate=2026-03-04T05:06:07.089Z activationPolicy=unknown "
                                 "isHidden=? isFinishedLaunching=? isActive=? ownsMenuBar=? bundleURL=/usr/bin/QuilVideo"),
                  QStringLiteral("[SingleInstanceGuard]   pid=42 launchDate=? activationPolicy=unknown "
                                 "isHidden=? isFinishedLaunching=? isActive=? ownsMenuBar=? bundleURL=?"),
                  QStringLiteral("[SingleInstanceGuard] terminating self"),
              }));
}

// The executable is compared with the canonical path, because the link in procfs names the real
// file even when the program was started through a symbolic link.
TEST(SingleInstanceGuard, ProcfsGivesStartTimeAndExecutable)
{
    const auto self = SingleInstanceGuard::describeProcess(::getpid());
    EXPECT_EQ(self.executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    ASSERT_TRUE(self.launchDate.has_value());
    const auto now = QDateTime::currentDateTimeUtc();
    // One second of tolerance is left for a start time that comes out slightly late; the lower
    // bound of an hour rules out one that is far off.
    EXPECT_LE(*self.launchDate, now.addSecs(1));
    EXPECT_GT(*self.launchDate, now.addSecs(-3600));

    // Procfs has no entry for pid 0, so both fields stay unset.
    const auto gone = SingleInstanceGuard::describeProcess(0);
    EXPECT_FALSE(gone.launchDate.has_value());
    EXPECT_FALSE(gone.executable.has_value());
}

// The second launch as a process of its own: this test binary again, running
// only SecondLaunchProcess.Run on the same session bus (without a dbus-daemon
// on its PATH the test main keeps the inherited bus).
constexpr auto kChildVariable = "QUIL_SINGLE_INSTANCE_CHILD";

TEST(SecondLaunchProcess, Run)
{
    // In an ordinary run of all tests the variable is missing and this test is skipped; the parent
    // sets it for the child alone.
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only as the second launch of ASecondProcessIsTurnedAway";
    QStringList lines;
    int quits = 0;
    SingleInstanceGuard guard;
    // The quit option merely counts, so the process goes on after being turned away, prints its
    // result and ends normally.
    const auto outcome = guard.enforce(silentOptions(lines, quits));
    for (const auto &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::printf("outcome=%d quits=%d\n", int(outcome), quits);
    // The output goes to a pipe and is therefore buffered, so it is pushed out here.
    std::fflush(stdout);
}

TEST(SingleInstanceGuard, WithoutABusTheLockFileKeepsASecondCopyOut)
{
    // A name that was not registered gives a connection that is not connected, which stands in for
    // a system without a session bus.
    const QDBusConnection noBus(QStringLiteral("no-such-connection"));
    ASSERT_FALSE(noBus.isConnected());
    QStringList lines;
    int quits = 0;
    {
        SingleInstanceGuard first(noBus);
        // NoBus still lets the program run: the guard holds the lock file in place of the bus
        // name, and nothing is reported.
        EXPECT_EQ(first.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::NoBus);
        EXPECT_TRUE(QFileInfo(first.lockFilePath()).isFile());
        EXPECT_TRUE(first.lockFilePath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        {
            SingleInstanceGuard second(noBus);
            EXPECT_EQ(second.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::Duplicate);
        }
        EXPECT_EQ(quits, 1);
        ASSERT_EQ(lines.size(), 3);
        // The lock's holder is this same process, so the report names our own pid.
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[SingleInstanceGuard]   pid=%1 ").arg(::getpid())))
            << lines[1].toStdString();
        // One with a bus is kept out as well: the lock holder may have none.
        SecondLaunch launch;
        SingleInstanceGuard withBus(launch.connection());
        EXPECT_EQ(withBus.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::Duplicate);
        EXPECT_EQ(quits, 2);
    }
    // Released with its guard.
    lines.clear();
    SingleInstanceGuard next(noBus);
    // The lock can be taken again once the guards in the block above are gone, and the quit count
    // stays at 2.
    EXPECT_EQ(next.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::NoBus);
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(SingleInstanceGuard, ASecondProcessIsTurnedAway)
{
    QStringList lines;
    int quits = 0;
    SingleInstanceGuard first;
    QSignalSpy shown(&first, &SingleInstanceGuard::showStationWindowRequested);
    ASSERT_EQ(first.enforce(silentOptions(lines, quits)), SingleInstanceGuard::Outcome::FirstInstance);

    QProcess second;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUIL_TEST_KEEP_RUNTIME_DIR"), QStringLiteral("1"));
    // With no program to be found on this path, the child starts no private bus and joins ours.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondLaunchProcess.Run")});
    ASSERT_TRUE(second.waitForStarted());
    // Read while the child is running, as QProcess gives 0 once it has ended.
    const auto childPid = QString::number(second.processId());
    // Our event loop must run: the second launch asks us to show our window.
    ASSERT_TRUE(test::waitFor([&] { return second.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const auto output = QString::fromUtf8(second.readAllStandardOutput());
    const auto ownPid = QString::number(::getpid());
    // The child's own pid is in the heading and ours in the line for the other instance, which
    // tells the two processes apart; in the earlier tests both were the same.
    EXPECT_TRUE(output.contains(
        QStringLiteral("[SingleInstanceGuard] duplicate launch detected — our pid=%1; found 1 other instance(s):\n").arg(childPid)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[SingleInstanceGuard]   pid=%1 launchDate=").arg(ownPid))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("bundleURL=%1\n").arg(QCoreApplication::applicationFilePath())))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[SingleInstanceGuard] terminating self\n")));
    // The child prints the outcome as a number, so the enumerator is converted in the same way.
    EXPECT_TRUE(output.contains(QStringLiteral("outcome=%1 quits=1").arg(int(SingleInstanceGuard::Outcome::Duplicate))));
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
