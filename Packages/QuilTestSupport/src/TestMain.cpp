// The one main of every test executable: a QApplication on the offscreen
// platform, with HOME, the XDG folders and the shared folder in a fresh temp
// folder, so no test reads or writes the real user's files, and a session bus
// of its own, so tests running side by side never hear each other's posts.
// Raw connections and name lookups are held to this machine: no test reaches
// a server beyond it, whatever settings it runs with.
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/NetworkPolicy.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts a private session bus as a direct child that the kernel stops when
// this process dies, however it dies (a killed test must not leave a daemon
// behind); points this process at it and returns its pid, or 0 when no
// dbus-daemon can be started (the inherited bus is used then).
pid_t startPrivateBus()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 0;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) // the parent died before prctl took effect
            ::_exit(1);
        ::close(pipeFds[0]);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        char printAddress[32];
        std::snprintf(printAddress, sizeof printAddress, "--print-address=%d", pipeFds[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", printAddress, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The daemon writes its address, one line, once it listens.
    QByteArray address;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        address.append(buffer, count);
        if (address.contains('\n'))
            break;
    }
    ::close(pipeFds[0]);
    address = address.trimmed();
    if (address.isEmpty()) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        return 0;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // For the test that checks the daemon dies with a killed test process.
    qputenv("QUIL_TEST_BUS_PID", QByteArray::number(child));
    return child;
}

// Flows that a test cancels as it ends (its objects going out of scope)
// resume through the event loop to finish; give them that turn before the
// next test, or the process's exit, so their frames are not left behind.
class DrainPostedEvents : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // A child process a test starts may be given its home, so what it leaves
    // behind outlives it for the parent to look at.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quil-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString given = qEnvironmentVariable("QUIL_TEST_HOME");
    const QString root = given.isEmpty() ? home.path() : given;
    const auto place = [&](const char *variable, const QString &sub) {
        const QString path = root + sub;
        quil::FileSystem::createFolder(path);
        qputenv(variable, path.toUtf8());
    };
    place("HOME", QString());
    place("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    place("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    place("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    place("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    place("QUIL_SHARED_FOLDER", QStringLiteral("/Shared"));
    // A runtime folder of its own (what lock files and sockets use), private as
    // the desktop's is; a second launch a test starts may be told to share it.
    if (qEnvironmentVariableIsEmpty("QUIL_TEST_KEEP_RUNTIME_DIR")) {
        // The desktop's sound server stays reachable where it was.
        const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
            && QFile::exists(pulse))
            qputenv("PULSE_SERVER", (QStringLiteral("unix:") + pulse).toUtf8());
        place("XDG_RUNTIME_DIR", QStringLiteral("/.runtime"));
        QFile::setPermissions(root + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const pid_t bus = startPrivateBus();
    quil::NetworkPolicy::setLocalOnly(true);

    int result = 0;
    {
        QStandardPaths::setTestModeEnabled(true);
        // As the application: OpenGL contexts share (where the platform has OpenGL).
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("QuilTests"));
        QCoreApplication::setApplicationName(QStringLiteral("QuilTests"));
        ::testing::UnitTest::GetInstance()->listeners().Append(new DrainPostedEvents);
        result = RUN_ALL_TESTS();
    }
    if (bus > 0) {
        ::kill(bus, SIGTERM);
        ::waitpid(bus, nullptr, 0);
    }
    return result;
}
