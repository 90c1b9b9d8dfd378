#include "AlertAnswer.h"

#include "Settings/FactoryReset.h"
#include "Settings/SettingsImportStore.h"
#include "Shell/FactoryResetRelaunch.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Serves two purposes: its presence marks the child process, and its value is the path of the
// report file.
constexpr auto kReportVariable = "QUIL_TEST_RESET_REPORT";
const QString kDomain = QStringLiteral("test.FactoryResetChild");

// Used by child and parent alike, so the parent can compare the backups without being told what
// was stored.
QVariantMap storedBeforeReset()
{
    return {{QStringLiteral("prefStartupMode"), qlonglong(1)},
            {QStringLiteral("prefRQ7UploadAccount"), QStringLiteral("station-7")},
            {QStringLiteral("uiSalesLastSettingsTab"), QStringLiteral("uploads")}};
}

} // namespace

// Runs only as the child of QuitAnywayBacksUpEmptiesAndRelaunches: the reset as
// the settings start it, answered "Quit Anyway", in a process that then ends.
TEST(FactoryResetChild, QuitAnyway)
{
    // In an ordinary run of all tests this would reset and then end the test program itself.
    if (qEnvironmentVariableIsEmpty(kReportVariable))
        GTEST_SKIP() << "runs as a child process only";
    UserDefaults defaults(kDomain, UserDefaults::Access::ReadWrite, {QStringLiteral("QuilVideoAppTests")});
    defaults.setPersistentDomain(storedBeforeReset());
    defaults.sync();
    QFile report(qEnvironmentVariable(kReportVariable));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    // The line break only stands between the two paths, so the parent's split gives exactly two
    // entries. The child has to report them because they depend on its own environment.
    report.write((defaults.filePath() + u'\n' + SettingsImportStore::standardImportsFolder()).toUtf8());
    report.close();

    // Has to exist before the reset asks its question, which it answers by the button's title.
    test::AlertAnswer alert(QStringLiteral("Quit Anyway"));
    // A failure reported here makes the child's exit code non-zero, which is how the parent learns
    // of it. The pending work is what brings up the quit question.
    resetToFactoryAndRelaunch(defaults, [](const QString &failure) { ADD_FAILURE() << failure.toStdString(); },
                              [] { return PendingWork{true, 0}; });
    // Turns a reset that never quits into exit code 3 after 60 seconds, before the parent gives up
    // at 90.
    QTimer::singleShot(60s, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the reset ends the application";
    EXPECT_TRUE(alert.answered);
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
}

namespace {

// The whole way of Quit Anyway, in a child process: both backups, the emptied
// settings, and the relaunch script that removes the settings file (its path
// with blanks and quotes, passed as "$1") once the process has ended, then
// starts the program (also with blanks and quotes in its path) afresh.
TEST(FactoryResetRelaunch, QuitAnywayBacksUpEmptiesAndRelaunches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The dollar sign is part of the folder's name: a shell that read the path as code would
    // replace "$HOME" by another folder.
    const QString home = dir.filePath(QStringLiteral("it's a \"home\" $HOME"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString program = dir.filePath(QStringLiteral("Quil \"Video\" it's"));
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString reportPath = dir.filePath(QStringLiteral("report"));
    {
        // The inner block closes the file before it is run; Linux refuses to execute a file that
        // is still open for writing.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes its own path and the number of its arguments, such as "/tmp/x/program|0", to the
        // file named in the environment.
        file.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$QUIL_TEST_STARTED\"\n");
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kReportVariable), reportPath);
    environment.insert(QStringLiteral("QUIL_TEST_HOME"), home);
    // What the relaunch starts again: ours instead of the test program.
    environment.insert(QStringLiteral("APPIMAGE"), program);
    environment.insert(QStringLiteral("QUIL_TEST_STARTED"), started);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter limits the child to the one test, so it can't come back to this one and start
    // further children.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FactoryResetChild.QuitAnyway")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(test::waitFor([&] { return child.state() == QProcess::NotRunning; }, 90s));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    // Waits for content and not just for the file, since the shell creates it empty before printf
    // writes to it.
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(started).size() > 0; }, 30s)) << "the program was started again";
    QFile start(started);
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(start.readAll()), program + QStringLiteral("|0")) << "a fresh start, no arguments";

    QFile report(reportPath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QStringList paths = QString::fromUtf8(report.readAll()).split(u'\n');
    ASSERT_EQ(paths.size(), 2);
    const QString &settingsFile = paths[0];
    EXPECT_TRUE(settingsFile.startsWith(home)) << settingsFile.toStdString();
    // No further wait is needed: the relaunch removes the settings before it starts the program,
    // and the program has run by now.
    EXPECT_FALSE(QFileInfo::exists(settingsFile)) << "removed once the old process had ended";
    EXPECT_TRUE(QFileInfo(settingsFile).dir().exists()) << "only the file, nothing around it";

    const auto backup = FactoryReset::latestResetBackup(paths[1]);
    ASSERT_TRUE(backup);
    const QVariantMap document = PropertyList::readFile(*backup).toMap();
    // This backup holds only the first of the three stored keys. The upload account and the last
    // settings tab are found in the all-keys backup alone.
    EXPECT_EQ(document.value(QStringLiteral("settings")).toMap(),
              (QVariantMap{{QStringLiteral("prefStartupMode"), qlonglong(1)}}));
    EXPECT_EQ(PropertyList::readFile(FactoryReset::allKeysBackupFor(*backup)).toMap(), storedBeforeReset());
}

TEST(FactoryResetRelaunch, KeepRunningAtTheQuitQuestionResetsNothing)
{
    UserDefaults defaults(QStringLiteral("test.FactoryResetRelaunch"), UserDefaults::Access::ReadWrite,
                          {QStringLiteral("QuilVideoAppTests")});
    const QVariantMap stored{{QStringLiteral("prefStartupMode"), qlonglong(1)}};
    defaults.setPersistentDomain(stored);
    test::LogCapture log;
    test::AlertAnswer alert(QStringLiteral("Keep Running"));
    bool failed = false;
    resetToFactoryAndRelaunch(defaults, [&](const QString &) { failed = true; }, [] { return PendingWork{true, 0}; });
    // No callback tells that the operator kept the program running, so the log line serves as the
    // sign that the question has been dealt with.
    ASSERT_TRUE(test::waitFor([&] {
        return log.messages(QStringLiteral("prefs")).contains(
            QStringLiteral("Reset to Factory Settings: kept running — nothing was reset"));
    }));
    EXPECT_TRUE(alert.answered);
    EXPECT_FALSE(failed);
    EXPECT_EQ(defaults.persistentDomain(), stored);
    // The question comes before the backups, so this answer leaves none behind.
    EXPECT_EQ(FactoryReset::latestResetBackup(SettingsImportStore::standardImportsFolder()), std::nullopt);
}

} // namespace
