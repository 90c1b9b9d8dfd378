#include "QuilPlatform/Process.h"

#include "QuilPlatform/CancellationError.h"
#include "QuilPlatform/Completion.h"
#include "QuilPlatform/PlatformError.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <memory>
#include <mutex>

#include <cerrno>

#include <signal.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quil {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kLongestTimeout = std::chrono::hours(24 * 24);
// How long a group asked to end may take before it is killed.
constexpr auto kGrace = 5s;
// Niceness of background work: below interactive work, above idle.
constexpr int kBackgroundNice = 10;

// The running program's group, shared by the awaiting flow, the watchdog and a
// cancelling thread. Signals are sent only while the program has not been
// seen to end, so an ended group's id is never signalled.
class Group {
public:
    void started(qint64 pid)
    {
        std::lock_guard lock(m_mutex);
        m_pid = pid_t(pid);
    }
    void ended()
    {
        std::lock_guard lock(m_mutex);
        m_pid = 0;
    }
    void signal(int number)
    {
        std::lock_guard lock(m_mutex);
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, number);
        // Also the leader itself, in case it has not made its group yet.
        ::kill(m_pid, number);
    }

private:
    std::mutex m_mutex;
    pid_t m_pid = 0;
};

QCoro::Task<> untilCancelled(CancelToken token)
{
    Completion<void> cancelled;
    auto registration = token.onCancel([cancelled] { cancelled.resolve(); });
    co_await cancelled;
}

// Ends the group when the time-out passes or `stop` is cancelled, whichever
// comes first, unless `ended` says the program is gone by then.
QCoro::Task<> watchdog(std::shared_ptr<Group> group, Clock *clock, std::chrono::nanoseconds timeout,
                       CancelToken stop, CancelToken ended, std::shared_ptr<bool> timedOut)
{
    // Beyond what a timer can count (some 24 days), a time-out is as good as none.
    if (timeout >= kLongestTimeout) {
        co_await untilCancelled(stop);
    } else {
        try {
            co_await clock->sleep(timeout, stop);
            *timedOut = !ended.isCancelled();
        } catch (const CancellationError &) {
        }
    }
    if (ended.isCancelled())
        co_return;
    group->signal(SIGTERM);
    try {
        co_await clock->sleep(kGrace, ended);
    } catch (const CancellationError &) {
        co_return;
    }
    group->signal(SIGKILL);
}

void ignore(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

// Closes every descriptor from `from` up to `to` (inclusive).
void closeRange(int from, int to)
{
    if (from > to)
        return;
    if (::syscall(SYS_close_range, unsigned(from), unsigned(to), 0u) == 0)
        return;
    for (int fd = from; fd <= std::min(to, 4095); ++fd)
        ::close(fd);
}

// The guard of a program's group, a member of it: waits until the
// application's end of `lifeline` closes (the run is over, however it ended,
// or the application died, even by SIGKILL), then kills the whole group, the
// program and whatever it started (a script's ffmpeg), itself included.
[[noreturn]] void guardGroup(int lifeline)
{
    // Signals meant for the program reach the guard through the group too.
    for (const int ignored : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        ignore(ignored);
    // It holds nothing of the application's: no output pipe, no other run's lifeline.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
    }
    closeRange(3, lifeline - 1);
    closeRange(lifeline + 1, ~0u >> 1);
    char byte = 0;
    while (::read(lifeline, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

// Runs in the child between fork and exec (which may share the application's
// memory, as vfork does): async-signal-safe calls only.
void startGuarded(int lifeline, bool background)
{
    ::setpgid(0, 0);
    if (background)
        ::setpriority(PRIO_PROCESS, 0, kBackgroundNice);
    // The bare system call: no fork handlers run, which must not in a child
    // that may still share the application's memory.
    const long guard = ::syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
    if (guard == 0)
        guardGroup(lifeline);
    // The program goes on to be exec'ed; the lifeline is close-on-exec.
}

// The application's end of a run's lifeline: open while the run lasts, closed
// on every way out of it (and by the kernel when the application dies).
class Lifeline {
public:
    Lifeline()
    {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            m_read = fds[0];
            m_write = fds[1];
        }
    }
    Lifeline(const Lifeline &) = delete;
    Lifeline &operator=(const Lifeline &) = delete;
    ~Lifeline()
    {
        closeReadEnd();
        if (m_write >= 0)
            ::close(m_write);
    }
    int readEnd() const { return m_read; }
    // Once the program is started, only the guard needs the read end.
    void closeReadEnd()
    {
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// Kills whatever is left of the group when the flow is torn down early, before
// QProcess's own destructor kills only the leader.
struct KillOnExit {
    std::shared_ptr<Group> group;
    ~KillOnExit() { group->signal(SIGKILL); }
};

} // namespace

Process::Process(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

void Process::setEnvironment(QHash<QString, QString> environment)
{
    m_environment = std::move(environment);
    m_hasEnvironment = true;
}

void Process::setPriority(Priority priority)
{
    m_priority = priority;
}

void Process::setStandardOutputHandler(OutputHandler handler)
{
    m_onOutput = std::move(handler);
}

void Process::setStandardErrorHandler(OutputHandler handler)
{
    m_onError = std::move(handler);
}

void Process::setTimeout(std::chrono::nanoseconds timeout, Clock &clock)
{
    m_timeout = timeout;
    m_clock = &clock;
}

QHash<QString, QString> Process::systemEnvironment()
{
    const auto system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> environment;
    for (const auto &name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

QCoro::Task<Process::Exit> Process::run(CancelToken token)
{
    token.throwIfCancelled();

    auto group = std::make_shared<Group>();
    auto timedOut = std::make_shared<bool>(false);
    Completion<Exit> done;
    CancelToken stop;
    CancelToken ended;

    // Declared before the process, so it closes only after the process is gone.
    Lifeline lifeline;
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    if (m_hasEnvironment) {
        QProcessEnvironment environment;
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    if (!m_onOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (!m_onError)
        process.setStandardErrorFile(QProcess::nullDevice());
    const bool background = m_priority == Priority::Background;
    process.setChildProcessModifier([lifeline = lifeline.readEnd(), background] {
        if (lifeline >= 0)
            startGuarded(lifeline, background);
        else
            ::setpgid(0, 0);
    });

    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this, &process] {
        m_onOutput(process.readAllStandardOutput());
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this, &process] {
        m_onError(process.readAllStandardError());
    });
    QObject::connect(&process, &QProcess::finished, &process, [group, done](int code, QProcess::ExitStatus status) {
        group->ended();
        done.resolve(Exit{code, status == QProcess::CrashExit, false});
    });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [this, group, done, &process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        group->ended();
        done.fail(std::make_exception_ptr(PlatformError(QStringLiteral("Process"), int(error),
                                                        QStringLiteral("start %1: %2").arg(m_program, process.errorString()))));
    });

    KillOnExit killOnExit{group};
    process.start();
    lifeline.closeReadEnd();
    if (process.processId() > 0 && !done.isSettled())
        group->started(process.processId());

    auto onCancel = token.onCancel([stop] { stop.cancel(); });
    auto guard = watchdog(group, m_clock, m_timeout, stop, ended, timedOut);

    std::exception_ptr failure;
    Exit exit;
    try {
        exit = co_await done;
    } catch (...) {
        failure = std::current_exception();
    }
    ended.cancel();
    stop.cancel();
    co_await std::move(guard);

    if (failure)
        std::rethrow_exception(failure);
    // Whatever the program wrote last, in case it came after the last notice.
    if (m_onOutput) {
        const QByteArray rest = process.readAllStandardOutput();
        if (!rest.isEmpty())
            m_onOutput(rest);
    }
    if (m_onError) {
        const QByteArray rest = process.readAllStandardError();
        if (!rest.isEmpty())
            m_onError(rest);
    }
    token.throwIfCancelled();
    exit.timedOut = *timedOut;
    co_return exit;
}

} // namespace quil
