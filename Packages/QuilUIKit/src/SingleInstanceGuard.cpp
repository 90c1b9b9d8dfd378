/*
 * Allows one running instance and turns later launches away through two gates taken in order: an
 * flock on a file in the lock folder, then ownership of a D-Bus service name. enforce() takes the
 * lock, exports this object and requests the name; a gate held by another process leads to
 * turnAway(), which logs, asks the owner to show its window, alerts and quits. The object holds
 * both the descriptor and the name, so it must live as long as the claim should stand. Without a
 * usable bus enforce() returns NoBus but keeps any lock it took, so the file alone still stops
 * later launches.
 */
#include "QuilUIKit/SingleInstanceGuard.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

#include <unistd.h>

namespace quil {

namespace {

constexpr auto kPrefix = "[SingleInstanceGuard]";
// Facts the other platform has and this one has not.
constexpr auto kUnknownPolicy = "unknown";
// Also printed for a launch date or executable path that could not be read.
constexpr auto kUnknown = "?";
constexpr int kCallTimeoutMs = 3000;

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    // procfs files report size 0: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seconds since the epoch at which the machine booted ("btime" of /proc/stat).
std::optional<qint64> bootTime()
{
    for (const auto &line : readProcFile(QStringLiteral("/proc/stat")).split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const auto seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return seconds;
        }
    }
    return std::nullopt;
}

// Adds the ticks since boot to the boot time. With btime 1700000000, 12345 ticks and 100 ticks a
// second the result is 1700000000000 + 123450 ms. btime has whole seconds only, so the
// milliseconds are not exact to the wall clock. If any piece is unreadable the result is nullopt.
std::optional<QDateTime> startTime(qint64 pid)
{
    const auto stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in parentheses may hold blanks and parentheses itself:
    // the fields proper begin after the last ')'.
    const auto close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // simplified() drops the blank after the parenthesis. Without it the first field would be
    // empty and each index would be off by one.
    const auto fields = stat.mid(close + 1).simplified().split(' ');
    // starttime is field 22 of the line; fields[0] here is field 3 (state).
    constexpr int kStartTimeIndex = 22 - 3;
    if (fields.size() <= kStartTimeIndex)
        return std::nullopt;
    bool ok = false;
    const auto ticks = fields[kStartTimeIndex].toULongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const auto boot = bootTime();
    if (!ok || ticksPerSecond <= 0 || !boot)
        return std::nullopt;
    // Multiplying before dividing keeps the fraction: 12345 ticks at 100 a second become 123450
    // ms, not 123 whole seconds.
    const qint64 milliseconds = *boot * 1000 + qint64(ticks * 1000 / qulonglong(ticksPerSecond));
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

} // namespace

// An empty lockFolder selects the user's runtime folder. If that is empty too, takeLock() reports
// Unavailable and the bus name alone decides.
SingleInstanceGuard::SingleInstanceGuard(const QDBusConnection &connection, QObject *parent, const QString &lockFolder)
    : QObject(parent)
    , m_connection(connection)
    , m_lockFolder(lockFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : lockFolder)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // m_ownsName implies that the object is exported too. The name goes first, the reverse of
    // enforce(), so a launch that still finds the name taken can still reach the object.
    if (m_ownsName) {
        m_connection.unregisterService(QLatin1String(kServiceName));
        m_connection.unregisterObject(QLatin1String(kObjectPath));
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstanceGuard::lockFilePath() const
{
    return m_lockFolder + QLatin1Char('/') + QLatin1String(kServiceName) + QStringLiteral(".lock");
}

// Never waits for the lock, and may be called again once it is held. HeldElsewhere means another
// open descriptor has the lock; Unavailable covers every other failure, and enforce() then goes on
// to the bus.
SingleInstanceGuard::Lock SingleInstanceGuard::takeLock()
{
    if (m_lockFd >= 0)
        return Lock::Taken;
    if (m_lockFolder.isEmpty())
        return Lock::Unavailable;
    // Close-on-exec: a program the application starts must not keep the lock
    // once the application is gone.
    const int fd = ::open(QFile::encodeName(lockFilePath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    int result = 0;
    // A signal can interrupt flock() without deciding anything, so only that error is retried.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close() may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
    }
    m_lockFd = fd;
    // The holder's pid, for a later launch's report.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first removes a longer old pid: "123" and a newline written over "98765" would
    // leave a stray 5 on a second line. A failed write is ignored because the lock, not the
    // content, makes the claim; only the report loses the pid.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    return Lock::Taken;
}

// Reads the file without locking it. A holder that has the lock but has not written its pid yet
// leaves it empty, which gives nullopt, as do text that is no number and values below 1.
std::optional<qint64> SingleInstanceGuard::lockHolderPid() const
{
    bool ok = false;
    const qint64 pid = readProcFile(lockFilePath()).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

// The bypass is checked before anything is claimed, so a bypassed launch neither blocks others nor
// is blocked. Once the name is owned, further calls return FirstInstance without repeating the
// work.
SingleInstanceGuard::Outcome SingleInstanceGuard::enforce(const Options &options, const QStringList &arguments)
{
    if (options.bypassArgument && arguments.contains(*options.bypassArgument))
        return Outcome::Bypassed;
    if (m_ownsName)
        return Outcome::FirstInstance;
    if (takeLock() == Lock::HeldElsewhere)
        return turnAway(options, lockHolderPid());
    if (!m_connection.isConnected() || !m_connection.interface())
        return Outcome::NoBus;

    // The object first, so that a later launch that sees our name can reach it.
    if (!m_connection.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots))
        return Outcome::NoBus;
    std::optional<qint64> owner;
    // The owner may quit between our request and our look-up: try again then.
    for (int attempt = 0; attempt < 3 && !owner; ++attempt) {
        // DontQueueService makes the bus refuse at once instead of putting this process in line
        // for the name, and DontAllowReplacement keeps a later launch from taking it over.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
            QLatin1String(kServiceName), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            m_connection.unregisterObject(QLatin1String(kObjectPath));
            return Outcome::NoBus;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return Outcome::FirstInstance;
        }
        // Stays empty if the name has lost its owner meanwhile, which sends the loop round again.
        // After three such rounds the launch still counts as a duplicate, reported with pid 0.
        owner = ownerPid();
    }
    m_connection.unregisterObject(QLatin1String(kObjectPath));
    return turnAway(options, owner);
}

// The report and the request to the owner come before the alert, because exec() blocks until the
// user dismisses it. quit comes last; if it returns, the caller still gets Duplicate. An unknown
// owner is described as pid 0 with no further details.
SingleInstanceGuard::Outcome SingleInstanceGuard::turnAway(const Options &options, std::optional<qint64> owner)
{
    const auto report = reportLines(qint64(::getpid()), {describeProcess(owner.value_or(0))});
    if (options.log) {
        for (const auto &line : report)
            options.log(line);
    }
    if (m_connection.isConnected() && m_connection.interface())
        askOwnerToShowItsWindow();
    if (options.alert == Alert::Show) {
        const auto title = options.title.value_or(QCoreApplication::applicationName() + QStringLiteral(" is already running"));
        QMessageBox alert(QMessageBox::Warning, QCoreApplication::applicationName(), title, QMessageBox::Ok);
        alert.setInformativeText(options.message);
        alert.exec();
    }
    if (options.quit)
        options.quit();
    return Outcome::Duplicate;
}

// Needs a non-null bus interface, which enforce() has checked. An invalid reply, such as for a
// name without an owner, becomes nullopt.
std::optional<qint64> SingleInstanceGuard::ownerPid() const
{
    const QDBusReply<uint> reply = m_connection.interface()->servicePid(QLatin1String(kServiceName));
    if (!reply.isValid())
        return std::nullopt;
    return qint64(reply.value());
}

// The reply is dropped, so an owner that refuses or does not answer changes nothing for this
// launch.
void SingleInstanceGuard::askOwnerToShowItsWindow() const
{
    auto call = QDBusMessage::createMethodCall(QLatin1String(kServiceName), QLatin1String(kObjectPath),
                                               QLatin1String(kInterface), QStringLiteral("ShowStationWindow"));
    // Waits for the answer (keeping events flowing), so the request is out
    // before this process quits; an owner that hangs costs a few seconds only.
    m_connection.call(call, QDBus::BlockWithGui, kCallTimeoutMs);
}

void SingleInstanceGuard::ShowStationWindow()
{
    // The session bus is the user's own, but a bus reachable by others must
    // not be able to raise our windows.
    if (calledFromDBus()) {
        // The sender is the caller's unique bus name, and the bus itself is asked for its user id,
        // so the caller cannot state one. A failed look-up is refused like a foreign user. Direct
        // calls within the process skip this check.
        const QDBusReply<uint> caller = connection().interface()->serviceUid(message().service());
        if (!caller.isValid() || caller.value() != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only this user's launches may ask"));
            return;
        }
    }
    Q_EMIT showStationWindowRequested();
}

QStringList SingleInstanceGuard::reportLines(qint64 ownPid, const QList<Instance> &others)
{
    QStringList lines;
    lines.append(QStringLiteral("%1 duplicate launch detected — our pid=%2; found %3 other instance(s):")
                     .arg(QLatin1String(kPrefix))
                     .arg(ownPid)
                     .arg(others.size()));
    for (const auto &other : others) {
        const auto date = other.launchDate ? other.launchDate->toUTC().toString(Qt::ISODateWithMs) : QLatin1String(kUnknown);
        // The last four values go in through one arg() call, which replaces them in a single pass,
        // so a path containing text like %5 is not expanded again. The one "?" fills all four %5
        // places.
        lines.append(QStringLiteral("%1   pid=%2 launchDate=%3 activationPolicy=%4 isHidden=%5 isFinishedLaunching=%5 "
                                    "isActive=%5 ownsMenuBar=%5 bundleURL=%6")
                         .arg(QLatin1String(kPrefix))
                         .arg(other.pid)
                         .arg(date, QLatin1String(kUnknownPolicy), QLatin1String(kUnknown),
                              other.executable.value_or(QLatin1String(kUnknown))));
    }
    lines.append(QStringLiteral("%1 terminating self").arg(QLatin1String(kPrefix)));
    return lines;
}

// A pid of 0 or below means unknown and gives an instance with only the pid set. The exe link may
// be unreadable, for example when the process has ended, and the path then stays unset.
SingleInstanceGuard::Instance SingleInstanceGuard::describeProcess(qint64 pid)
{
    Instance instance;
    instance.pid = pid;
    if (pid <= 0)
        return instance;
    instance.launchDate = startTime(pid);
    const auto executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!executable.isEmpty())
        instance.executable = executable;
    return instance;
}

} // namespace quil
