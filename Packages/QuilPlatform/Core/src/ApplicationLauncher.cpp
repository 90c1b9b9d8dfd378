/*
 * Finds a running instance of a program, checks that a program can be started, and starts one
 * detached from this process. A lookup asks the session bus who owns the identifier and scans
 * /proc only when that yields no process id. Nothing is remembered between calls, and launching
 * performs neither check, so a caller that wants a single instance must look first.
 */
#include "QuilPlatform/ApplicationLauncher.h"

#include "QuilPlatform/PlatformError.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace quil {

namespace {

// No bus, a failed call and an unowned name all give nullopt, so the caller falls through to the
// process scan.
std::optional<qint64> busOwner(const QString &identifier)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(identifier);
    if (!registered.isValid() || !registered.value())
        return std::nullopt;
    const QDBusReply<uint> pid = bus.interface()->servicePid(identifier);
    if (!pid.isValid())
        return std::nullopt;
    return qint64(pid.value());
}

std::optional<qint64> processRunning(const QString &programPath)
{
    // The kernel's exe links hold resolved paths, so a symlinked program path must be resolved too
    // or it would never match. The result is empty when the file does not exist.
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            pids.append(pid);
    }
    // Directory entries sort as text, "1000" before "999"; sorting numerically makes the lowest
    // matching pid win.
    std::sort(pids.begin(), pids.end());
    for (const qint64 pid : pids) {
        // A zombie or a process of another user has no readable executable.
        const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!executable.isEmpty() && executable == program)
            return pid;
    }
    return std::nullopt;
}

} // namespace

std::optional<ApplicationLauncher::RunningApplication> ApplicationLauncher::runningApplication(const QString &identifier,
                                                                                               const QString &programPath)
{
    if (const auto pid = busOwner(identifier))
        return RunningApplication{identifier, *pid};
    if (const auto pid = processRunning(programPath))
        return RunningApplication{identifier, *pid};
    return std::nullopt;
}

bool ApplicationLauncher::isInstalled(const QString &programPath)
{
    const QFileInfo program(programPath);
    // Directories can carry the execute permission too, hence the isFile() test.
    return program.isAbsolute() && program.isFile() && program.isExecutable();
}

ApplicationLauncher::RunningApplication ApplicationLauncher::launch(const QString &identifier,
                                                                    const QString &programPath,
                                                                    const QStringList &arguments)
{
    QProcess process;
    process.setProgram(programPath);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // A detached program outlives the local QProcess, which is destroyed on return.
    if (!process.startDetached(&pid))
        throw PlatformError(QStringLiteral("Process"), 0,
                            QStringLiteral("start %1: %2").arg(programPath, process.errorString()));
    return RunningApplication{identifier, pid};
}

} // namespace quil
