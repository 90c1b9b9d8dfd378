#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "QuilPlatform/CancelToken.h"
#include "QuilPlatform/Clock.h"

namespace quil {

// Runs one program with an argument list, never through a shell, in a process
// group of its own, so that a time-out or a cancellation ends the program and
// everything it started. The group also ends when the run ends, however it
// ends (what the program left running in its group goes with it), and when the
// application dies, even by SIGKILL: a small guard process in the group holds
// one end of a pipe whose other end only the run holds, and kills the group
// when that closes. Standard input is inherited; standard output and
// standard error go to their handlers, or are discarded when none is set.
// Owned by the flow that awaits run(), on one thread with an event loop; the
// handlers run on that thread. Run it once.
class Process {
public:
    struct Exit {
        // The exit status, or the signal's number when a signal ended the program.
        int status = 0;
        bool signalled = false;
        // The run was ended because it outlived its time-out.
        bool timedOut = false;
    };

    enum class Priority { Normal, Background };

    using OutputHandler = std::function<void(const QByteArray &)>;

    Process(QString program, QStringList arguments);

    // The whole environment of the program; the caller's own when never set.
    void setEnvironment(QHash<QString, QString> environment);
    void setPriority(Priority priority);
    void setStandardOutputHandler(OutputHandler handler);
    void setStandardErrorHandler(OutputHandler handler);
    // After `timeout` on `clock` the group is asked to end (SIGTERM), and
    // killed (SIGKILL) when it has not ended after a further grace period.
    void setTimeout(std::chrono::nanoseconds timeout, Clock &clock = Clock::system());

    // Starts the program and resumes when it has ended and its output has been
    // handed over. Throws PlatformError when it cannot be started, and
    // CancellationError when `token` is cancelled (the group is ended first).
    QCoro::Task<Exit> run(CancelToken token);

    // The variables of this process, as a starting point for setEnvironment().
    static QHash<QString, QString> systemEnvironment();

private:
    QString m_program;
    QStringList m_arguments;
    QHash<QString, QString> m_environment;
    bool m_hasEnvironment = false;
    Priority m_priority = Priority::Normal;
    OutputHandler m_onOutput;
    OutputHandler m_onError;
    std::chrono::nanoseconds m_timeout = std::chrono::nanoseconds::max();
    Clock *m_clock = &Clock::system();
};

} // namespace quil
