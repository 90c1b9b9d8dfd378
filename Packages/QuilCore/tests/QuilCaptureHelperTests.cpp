/*
 * Checks how helper programs are named, found and started. A launch first looks for a running
 * instance, by bus name or by program path, and starts the program only if there is none; a
 * program that cannot be started is reported as an AppLaunchError. The tests start copies of small
 * system programs from a temporary folder, and use identifiers that contain the process id, so
 * they do not mistake other processes for their own. Where a process has to appear or end, they
 * wait for it instead of assuming it happens at once.
 */
#include <QuilCore/AppLaunchError.h>
#include <QuilCore/QuilCaptureHelper.h>

#include <QuilPlatform/StandardPaths.h>
#include <QuilTestSupport/ProcessState.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// A helper program of the test's own: a copy of a system program, so that
// the process table shows it under a path no other test runs.
QString copyOfProgram(const QTemporaryDir &folder, const char *system, const char *name)
{
    const QString path = folder.filePath(QString::fromUtf8(name));
    // QFile::copy does not overwrite, so a name used twice in one folder also ends up in the
    // exception.
    if (!QFile::copy(QString::fromUtf8(system), path))
        throw std::runtime_error("cannot copy the program");
    // Adds the owner's execute permission to whatever the copy has, since the launch needs a file
    // that can be run.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// The process id keeps test runs that share a session bus apart. The letter in front of it is
// needed because a part of a bus name must not begin with a digit.
QString identifier(const char *name)
{
    return QStringLiteral("org.quil.test.%1.p%2").arg(QString::fromUtf8(name)).arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(QuilCaptureHelper, NamesItsHelpers)
{
    EXPECT_EQ(QuilCaptureHelper::fromText(QStringLiteral("canon")), QuilCaptureHelper(QuilCaptureHelper::Kind::Canon));
    EXPECT_EQ(QuilCaptureHelper::fromText(QStringLiteral("nikon")), QuilCaptureHelper(QuilCaptureHelper::Kind::Nikon));
    // Names are matched with their exact case.
    EXPECT_FALSE(QuilCaptureHelper::fromText(QStringLiteral("Canon")));
    const QList<QuilCaptureHelper> all = QuilCaptureHelper::allCases();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].text(), u"canon");
    EXPECT_EQ(all[1].text(), u"nikon");
    EXPECT_EQ(all[0].sharedFolder(), StandardPaths::sharedFolder() + QStringLiteral("/QuilCanon/"));
    EXPECT_EQ(all[1].sharedFolder(), StandardPaths::sharedFolder() + QStringLiteral("/QuilNikon/"));
    for (const QuilCaptureHelper &helper : all) {
        EXPECT_TRUE(helper.programPath().startsWith(u'/'));
        // The program file is named after the last part of the bundle identifier, so changing one
        // requires changing the other.
        EXPECT_TRUE(helper.programPath().endsWith(helper.bundleIdentifier().section(u'.', -1)));
    }
}

TEST(QuilCaptureHelper, NotInstalledSaysWhich)
{
    // The message opens with the part after the last dot and quotes the whole identifier. Without
    // a dot both are the same, as in the "plain" case.
    const AppLaunchError error(AppLaunchError::Kind::NotInstalled, QStringLiteral("org.example.CanonApp"));
    EXPECT_EQ(error.description(), u"CanonApp is not installed (no application found for \"org.example.CanonApp\")");
    EXPECT_EQ(AppLaunchError(AppLaunchError::Kind::NotInstalled, QStringLiteral("plain")).description(),
              u"plain is not installed (no application found for \"plain\")");

    QTemporaryDir folder;
    try {
        // The folder is empty and nobody owns the bus name, so there is neither a running instance
        // to find nor a program to start.
        QuilCaptureHelper::launchApplication(identifier("Missing"), folder.filePath(QStringLiteral("Missing")), {}, true);
        FAIL() << "a missing helper was launched";
    } catch (const AppLaunchError &thrown) {
        EXPECT_EQ(thrown.bundleIdentifier(), identifier("Missing"));
        // The last part of the identifier is the one with the process id, so process 4711 would
        // give "p4711 is not installed".
        EXPECT_TRUE(thrown.description().startsWith(QStringLiteral("p%1 is not installed (no application found for ")
                                                        .arg(QCoreApplication::applicationPid())));
    }
    // A file that is not a program is not installed either.
    QFile notes(folder.filePath(QStringLiteral("notes")));
    // Opening for writing creates the file, empty and without execute permission.
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    EXPECT_THROW(QuilCaptureHelper::launchApplication(identifier("Notes"), notes.fileName(), {}, true), AppLaunchError);
}

TEST(QuilCaptureHelper, FindsAHelperByItsBusName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "needs a session bus";
    const QString name = identifier("BusHelper");
    // The test process takes the bus name itself, so it is the "helper" that gets found, and the
    // process id returned must be its own.
    ASSERT_TRUE(bus.registerService(name));
    // Running: nothing is started, so a missing program does not matter.
    const auto result = QuilCaptureHelper::launchApplication(name, QStringLiteral("/no/such/program"),
                                                             {QStringLiteral("--ignored")}, true);
    EXPECT_TRUE(result.wasRunning);
    EXPECT_EQ(result.application.pid, QCoreApplication::applicationPid());
    bus.unregisterService(name);
    // With the name released, and no process running under that path, nothing is left to find.
    EXPECT_FALSE(ApplicationLauncher::runningApplication(name, QStringLiteral("/no/such/program")));
}

TEST(QuilCaptureHelper, StartsTheProgramWithItsArgumentsAndFindsItRunning)
{
    QTemporaryDir folder;
    const QString sleeper = copyOfProgram(folder, "/bin/sleep", "SleepHelper");
    const QString name = identifier("SleepHelper");
    // Two minutes are long enough for the checks below, and the copy ends by itself if the test
    // stops before killing it.
    const auto started = QuilCaptureHelper::launchApplication(name, sleeper, {QStringLiteral("120")}, true);
    EXPECT_FALSE(started.wasRunning);
    ASSERT_GT(started.application.pid, 0);
    // The new process may take a moment to show up under its program path. The assertion also
    // makes sure that the next line has a value to dereference.
    ASSERT_TRUE(test::waitFor([&] { return ApplicationLauncher::runningApplication(name, sleeper).has_value(); }));
    EXPECT_EQ(ApplicationLauncher::runningApplication(name, sleeper)->pid, started.application.pid);
    // Asked again: the running instance, nothing new.
    const auto again = QuilCaptureHelper::launchApplication(name, sleeper, {QStringLiteral("1")}, false);
    // The argument 1 is not used: the first copy keeps running with its 120 seconds, and its
    // process id comes back.
    EXPECT_TRUE(again.wasRunning);
    EXPECT_EQ(again.application.pid, started.application.pid);

    ::kill(pid_t(started.application.pid), SIGTERM);
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(started.application.pid); }));
}

TEST(QuilCaptureHelper, ArgumentsReachTheProgramAsTheyAreNeverThroughAShell)
{
    QTemporaryDir folder;
    const QString toucher = copyOfProgram(folder, "/usr/bin/touch", "TouchHelper");
    // A shell would split this at the semicolon, run id twice and put the command in the
    // background. Passed on as one argument, it is simply an odd file name.
    const QString odd = folder.filePath(QStringLiteral("a; touch b $(id) `id` & c"));
    const auto started = QuilCaptureHelper::launchApplication(identifier("TouchHelper"), toucher, {odd}, true);
    EXPECT_FALSE(started.wasRunning);
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(odd); }));
    // The listing must wait until the program has ended, or files it had yet to create would be
    // missed.
    EXPECT_TRUE(test::waitFor([&] { return test::isProcessGone(started.application.pid); }));
    const QStringList made = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    // Exactly two files may exist, the program and the one it made. The sort distinguishes case,
    // so the capital T comes before the small a.
    EXPECT_EQ(made, (QStringList{QStringLiteral("TouchHelper"), QStringLiteral("a; touch b $(id) `id` & c")}))
        << made.join(u'|').toStdString();
}
