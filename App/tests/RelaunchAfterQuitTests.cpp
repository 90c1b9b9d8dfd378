/*
 * Checks how the program is started again once its old process has ended. relaunchCommand builds a
 * shell script that polls the old process, runs an optional step and then replaces itself with the
 * program; relaunchArguments wraps that script for sh -c and appends the program and the step's
 * arguments. The first test compares the text, the second runs it in a real shell.
 */
#include "Shell/RelaunchAfterQuit.h"

#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

TEST(RelaunchAfterQuit, ScriptWaitsRunsTheStepAndStartsTheProgram)
{
    // An empty step must drop its separator as well, because two semicolons in a row are a syntax
    // error in sh.
    const std::tuple<qint64, const char *, const char *> cases[] = {
        {4242, "", "while kill -0 4242 2>/dev/null; do sleep 0.2; done; exec \"$0\""},
        {4242, "X", "while kill -0 4242 2>/dev/null; do sleep 0.2; done; X; exec \"$0\""},
        {7, "rm -rf -- \"$1\"", "while kill -0 7 2>/dev/null; do sleep 0.2; done; rm -rf -- \"$1\"; exec \"$0\""},
    };
    for (const auto &[pid, step, script] : cases) {
        SCOPED_TRACE(step);
        EXPECT_EQ(relaunchCommand(pid, QString::fromUtf8(step)), QString::fromUtf8(script));
    }
    // After sh -c and the script, the next argument becomes $0 and the rest $1, $2 and so on.
    // Paths therefore never need quoting inside the script text.
    EXPECT_EQ(relaunchArguments(9, {}, QStringLiteral("/opt/Quil Video/app"), {QStringLiteral("a b")}),
              (QStringList{QStringLiteral("-c"), relaunchCommand(9, {}), QStringLiteral("/opt/Quil Video/app"),
                           QStringLiteral("a b")}));
}

// The real shell: it waits for a process to end, then the step sees the
// arguments and the program starts, whatever blanks and quotes they hold.
TEST(RelaunchAfterQuit, PathsAndArgumentsWithBlanksAndQuotesArriveIntact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Quil \"Video\" app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/start me");
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString stepSaw = dir.filePath(QStringLiteral("step saw"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The program records its own path and its argument count, split by a bar.
        file.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$QUIL_TEST_STARTED\"\n");
    }
    // Set after the inner scope has closed the file: exec needs the execute bit, and a file still
    // open for writing can't be run.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess old;
    // With nothing to read, cat stays alive until its input is closed, which makes it a process
    // whose end the test controls.
    old.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(old.waitForStarted());
    const QStringList extra{QStringLiteral("it's a \"domain\""), stepSaw};
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIL_TEST_STARTED"), started);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"),
                relaunchArguments(old.processId(), QStringLiteral("printf '%s' \"$1\" > \"$2\""), program, extra));
    ASSERT_TRUE(shell.waitForStarted());

    // Lets cat end. An ended child still answers kill -0 until it is reaped, so the shell goes on
    // only after QProcess has collected it.
    old.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return shell.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(old.state(), QProcess::NotRunning);
    QFile saw(stepSaw);
    ASSERT_TRUE(saw.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saw.readAll()), extra.first());
    QFile start(started);
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    // Two extras were passed, yet the count is 0: they belong to the step, and exec hands on the
    // program alone.
    EXPECT_EQ(QString::fromUtf8(start.readAll()), program + QStringLiteral("|0")) << "a fresh start, no arguments";
}
