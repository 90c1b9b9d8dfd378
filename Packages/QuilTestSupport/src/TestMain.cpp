// The one main of every test executable: a QApplication on the offscreen
// platform, with HOME, the XDG folders and the shared folder in a fresh temp
// folder, so no test reads or writes the real user's files, and a session bus
// of its own, so tests running side by side never hear each other's posts.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/types.h>

namespace {

// Starts a private session bus and points this process at it; returns its pid,
// or 0 when no dbus-daemon can be started (the inherited bus is used then).
pid_t startPrivateBus()
{
    FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out)
        return 0;
    char address[1024] = {};
    char pid[64] = {};
    const bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    pclose(out);
    if (!read)
        return 0;
    QByteArray busAddress(address);
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.trimmed());
    return pid_t(std::atoi(pid));
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quil-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    const auto place = [&](const char *variable, const QString &sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    };
    place("HOME", QString());
    place("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    place("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    place("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    place("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    place("QUIL_SHARED_FOLDER", QStringLiteral("/Shared"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const pid_t bus = startPrivateBus();

    int result = 0;
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("QuilTests"));
        QCoreApplication::setApplicationName(QStringLiteral("QuilTests"));
        result = RUN_ALL_TESTS();
    }
    if (bus > 0)
        kill(bus, SIGTERM);
    return result;
}
