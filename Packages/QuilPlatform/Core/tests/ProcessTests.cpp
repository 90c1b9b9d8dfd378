/*
 * Runs real programs through Process and checks the exit it reports, the output it delivers and
 * that no descendant outlives it. The bash helper wires both output streams into a Captured, which
 * the tests read after the run or while it is still going. Tests about process groups have the
 * script print the pid of a background sleep, wait for that pid to arrive, then trigger the end
 * and poll until the pid is gone. The last test starts this test program a second time, so that a
 * whole application can be killed.
 */
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/Process.h>
#include <QuilTestSupport/ProcessState.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Collects output by appending, since a stream may arrive in several pieces. The handlers hold
// references to it, so it must outlive the Process that fills it.
struct Captured {
    QByteArray out;
    QByteArray err;
};

Process bash(const QString &script, QStringList extra, Captured &captured)
{
    // With -c, bash takes the first word after the script as $0. The extra "bash" fills that
    // place; without it the first real argument would be missing from "$@".
    QStringList arguments{QStringLiteral("-c"), script, QStringLiteral("bash")};
    arguments += extra;
    Process process(QStringLiteral("/bin/bash"), arguments);
    process.setStandardOutputHandler([&captured](const QByteArray &bytes) { captured.out += bytes; });
    process.setStandardErrorHandler([&captured](const QByteArray &bytes) { captured.err += bytes; });
    return process;
}

} // namespace

TEST(Process, PassesArgumentsVerbatimAndReportsTheStatus)
{
    Captured captured;
    // printf repeats its format for each argument, so every one ends in a bar: "a b", "$HOME" and
    // ";rm -rf x" unexpanded, and the empty fourth shows as the second of the two closing bars.
    auto process = bash(QStringLiteral("printf '%s|' \"$@\"; printf 'e' >&2; exit 3"),
                        {QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral(";rm -rf x"), QString()},
                        captured);
    const auto exit = test::await(process.run(CancelToken()));
    EXPECT_EQ(exit.status, 3);
    EXPECT_FALSE(exit.signalled);
    EXPECT_FALSE(exit.timedOut);
    EXPECT_EQ(captured.out, QByteArray("a b|$HOME|;rm -rf x||"));
    EXPECT_EQ(captured.err, QByteArray("e"));
}

TEST(Process, ReportsTheSignalThatEndedIt)
{
    Captured captured;
    // $$ is the pid of the shell itself, so bash dies by the signal instead of exiting, and status
    // then carries the signal number rather than an exit code.
    auto process = bash(QStringLiteral("kill -KILL $$"), {}, captured);
    const auto exit = test::await(process.run(CancelToken()));
    EXPECT_TRUE(exit.signalled);
    EXPECT_EQ(exit.status, SIGKILL);
}

TEST(Process, UsesTheGivenEnvironmentOnly)
{
    Captured captured;
    // ${HOME-unset} yields "unset" only when HOME does not exist, so an inherited or even an empty
    // HOME would show in the output. printf is built into bash and needs nothing from the
    // environment.
    auto process = bash(QStringLiteral("printf '%s,%s' \"$QUIL_ONE\" \"${HOME-unset}\""), {}, captured);
    process.setEnvironment({{QStringLiteral("QUIL_ONE"), QStringLiteral("1")}});
    test::await(process.run(CancelToken()));
    EXPECT_EQ(captured.out, QByteArray("1,unset"));
}

TEST(Process, TimeOutEndsTheWholeGroup)
{
    // Time moves only through advance(), so the thirty-minute limit is tested without waiting for
    // it.
    ManualClock clock;
    Captured captured;
    // The shell reports the background sleep's pid on stderr and then waits, so two processes are
    // alive when the time runs out.
    auto process = bash(QStringLiteral("sleep 600 & echo $! >&2; wait"), {}, captured);
    process.setTimeout(30min, clock);
    std::optional<Process::Exit> exit;
    // The coroutine keeps references to its arguments and captures nothing, so process and exit
    // have to outlive the task.
    auto flow = [](Process &p, std::optional<Process::Exit> &out) -> QCoro::Task<> { out = co_await p.run(CancelToken()); };
    auto task = flow(process, exit);
    // The newline shows that the whole pid has arrived; parsing earlier could take a part of the
    // number for the pid.
    ASSERT_TRUE(test::waitFor([&] { return captured.err.endsWith('\n'); }));
    const qint64 child = captured.err.trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // 29 minutes must leave the process running; the one after it reaches exactly 30 and must end
    // it.
    clock.advance(29min);
    EXPECT_FALSE(exit);
    clock.advance(1min);
    ASSERT_TRUE(test::waitFor([&] { return exit.has_value(); }));
    EXPECT_TRUE(exit->timedOut);
    EXPECT_TRUE(exit->signalled);
    EXPECT_EQ(exit->status, SIGTERM);
    // The sleep is a child of bash and not of this program, so its end has to be polled for
    // separately, in real time.
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(child); }, 5s));
}

TEST(Process, CancellationEndsTheGroupAndThrows)
{
    Captured captured;
    auto process = bash(QStringLiteral("sleep 600 & echo $! >&2; wait"), {}, captured);
    // The flow gets its own copy of the token, yet cancelling this one must reach it, so copies
    // have to share their state.
    CancelToken token;
    bool cancelled = false;
    bool done = false;
    auto flow = [](Process &p, CancelToken t, bool &cancelled, bool &done) -> QCoro::Task<> {
        try {
            co_await p.run(t);
        } catch (const CancellationError &) {
            cancelled = true;
        }
        // Set on a normal return as well as after cancellation, so a run that ends without
        // throwing shows up as done but not cancelled instead of as a wait that expires.
        done = true;
    };
    auto task = flow(process, token, cancelled, done);
    ASSERT_TRUE(test::waitFor([&] { return captured.err.endsWith('\n'); }));
    const qint64 child = captured.err.trimmed().toLongLong();
    token.cancel();
    ASSERT_TRUE(test::waitFor([&] { return done; }, 10s));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(child); }, 5s));
}

TEST(Process, ProgramThatCannotStartThrows)
{
    Process process(QStringLiteral("/nonexistent/program"), {});
    EXPECT_THROW(test::await(process.run(CancelToken())), PlatformError);
}

TEST(Process, WhatTheProgramLeftRunningEndsWithIt)
{
    Captured captured;
    // No wait this time: bash exits at once while the sleep keeps the inherited output streams
    // open. A run that waited for those streams to close would last the full 600 seconds.
    auto process = bash(QStringLiteral("sleep 600 & echo $! >&2; exit 3"), {}, captured);
    const Process::Exit exit = test::await(process.run(CancelToken()));
    EXPECT_EQ(exit.status, 3);
    EXPECT_FALSE(exit.signalled);
    const qint64 left = captured.err.trimmed().toLongLong();
    ASSERT_GT(left, 0);
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(left); }, 10s));
}

// Run only by the test below, in a process of its own that it kills.
TEST(ProcessHelper, DISABLED_RunsAScriptUntilKilled)
{
    const QString pidFile = qEnvironmentVariable("QUIL_PROCESS_PID_FILE");
    // Without the variable there is nowhere to report the pids, so running all disabled tests by
    // hand fails here at once.
    ASSERT_FALSE(pidFile.isEmpty());
    Captured captured;
    // Writes both pids to a temporary name and renames it, so that the file, once it exists under
    // its final name, is complete.
    auto process = bash(QStringLiteral("sleep 600 & echo $$ $! > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; wait"), {pidFile},
                        captured);
    // Waits as long as the sleep lasts, so that the helper is still inside run() when it is
    // killed.
    test::await(process.run(CancelToken()), 600s);
}

TEST(Process, ChildrenAndTheirChildrenDieWithTheApplication)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    QProcess application;
    application.setProgram(QCoreApplication::applicationFilePath());
    // Disabled tests run only with the first flag, and the filter keeps the second instance from
    // running the rest, this test included.
    application.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=ProcessHelper.DISABLED_RunsAScriptUntilKilled")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIL_PROCESS_PID_FILE"), pidFile);
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.start();
    ASSERT_TRUE(application.waitForStarted());
    // The file appears once the script and its sleep are both running, which takes the start of a
    // whole test program first.
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(pidFile); }, 60s));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = file.readAll().trimmed().split(' ');
    ASSERT_EQ(pids.size(), 2);
    const qint64 script = pids[0].toLongLong();
    const qint64 grandchild = pids[1].toLongLong();
    ASSERT_GT(script, 0);
    ASSERT_GT(grandchild, 0);
    // Shows that the sleep was alive before the kill; otherwise its absence afterwards would prove
    // nothing.
    EXPECT_FALSE(test::isProcessGone(grandchild));

    ::kill(pid_t(application.processId()), SIGKILL);
    ASSERT_TRUE(application.waitForFinished());
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(script) && test::isProcessGone(grandchild); }, 10s));
    // Nothing left behind whatever happened.
    for (const qint64 pid : {script, grandchild}) {
        if (!test::isProcessGone(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}
