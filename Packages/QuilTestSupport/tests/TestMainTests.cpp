/*
 * Checks that a private bus daemon ends when its test process is killed outright. The parent test
 * starts this same executable again, running just the disabled test, which prints its daemon's pid
 * and then blocks on stdin. The parent parses that pid, kills the child and polls until the daemon
 * has gone.
 */
#include <QuilTestSupport/ProcessState.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace quil;

// Run only as the child of the test below: reports its private bus daemon and
// waits to be killed.
TEST(TestMain, DISABLED_ReportsItsBusAndWaits)
{
    std::printf("bus-pid %s\n", qgetenv("QUIL_TEST_BUS_PID").constData());
    // A piped stdout is block-buffered, so without the flush the pid would stay unsent while the
    // child blocks below.
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
}

TEST(TestMain, PrivateBusDaemonDiesWithAKilledTestProcess)
{
    ASSERT_FALSE(qgetenv("QUIL_TEST_BUS_PID").isEmpty()) << "this process runs without a private bus";
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=TestMain.DISABLED_ReportsItsBusAndWaits")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUIL_TEST_BUS_PID")); // the child reports its own bus, not ours
    child.setProcessEnvironment(environment);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(test::waitFor([&] {
        output += child.readAllStandardOutput();
        // Waits for the newline too, so a pid split across two reads is never parsed
        // half-received.
        return output.contains("bus-pid ") && output.indexOf('\n', output.indexOf("bus-pid ")) > 0;
    }));
    // Skips the 8 characters of the marker: "bus-pid 4321\n" at index 0 yields 4321.
    const qsizetype at = output.indexOf("bus-pid ") + 8;
    const qint64 bus = output.mid(at, output.indexOf('\n', at) - at).trimmed().toLongLong();
    ASSERT_GT(bus, 0) << output.constData();
    // The daemon must be alive before the kill, or the last check would prove nothing.
    ASSERT_FALSE(test::isProcessGone(bus));

    ::kill(pid_t(child.processId()), SIGKILL); // no chance to clean up
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(bus); }, std::chrono::seconds(10)))
        << "dbus-daemon " << bus << " outlived its test process";
}
