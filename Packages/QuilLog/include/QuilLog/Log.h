#pragma once

#include <QAnyStringView>
#include <QString>

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <vector>

#include "QuilLog/FormattedLogMessage.h"
#include "QuilLog/LogFormat.h"
#include "QuilLog/LogLevel.h"
#include "QuilLog/LogSink.h"

namespace quil {

class Clock;
class RotatingFileLogSink;
struct LogEntry;

// The process-wide logger. Any thread may log; an entry the level admits
// goes to every sink in order, on the calling thread. The level test comes
// first: a rejected call reads no clock and builds no text. Messages may be
// given built, as a callable that builds them only once admitted:
//     Log::shared().debug("scan", [&] { return u"code [%1]"_s.arg(code); });
// or as a literal format and its arguments, which the caller only copies;
// the text is then made by the sinks that write later, on their own threads:
//     Log::shared().info("jobs", u"job [%1] finished in %2 ms", id, ms);
// The sink list and clock are set at start-up, before other threads log.
class Log {
public:
    // Where a call was made; defaults to the caller's own position.
    struct Source {
        Source(std::source_location where = std::source_location::current()) noexcept
            : file(where.file_name()), line(int(where.line()))
        {
        }
        Source(const char *filePath, int sourceLine) noexcept : file(filePath), line(sourceLine) {}
        const char *file;
        int line;
    };

    Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    ~Log();

    // Made on first use with level Info and one ConsoleLogSink; lives until exit.
    static Log &shared();

    LogLevel minimumLevel() const noexcept { return LogLevel(m_minimumLevel.load(std::memory_order_relaxed)); }
    void setMinimumLevel(LogLevel level) noexcept { m_minimumLevel.store(rawValue(level), std::memory_order_relaxed); }

    const std::vector<std::shared_ptr<LogSink>> &sinks() const { return m_sinks; }
    void setSinks(std::vector<std::shared_ptr<LogSink>> sinks);

    // The clock that stamps entries; the system clock unless replaced.
    void setClock(Clock &clock);

    bool admits(LogLevel level) const noexcept { return rawValue(level) <= m_minimumLevel.load(std::memory_order_relaxed); }

    void log(LogLevel level, QAnyStringView category, const QString &message, Source where = std::source_location::current())
    {
        if (admits(level))
            dispatch(level, category, message, where);
    }
    void error(QAnyStringView category, const QString &message, Source where = std::source_location::current())
    {
        dispatch(LogLevel::Error, category, message, where);
    }
    void info(QAnyStringView category, const QString &message, Source where = std::source_location::current())
    {
        log(LogLevel::Info, category, message, where);
    }
    void debug(QAnyStringView category, const QString &message, Source where = std::source_location::current())
    {
        log(LogLevel::Debug, category, message, where);
    }
    // An info entry written whatever the level.
    void notice(QAnyStringView category, const QString &message, Source where = std::source_location::current())
    {
        dispatch(LogLevel::Info, category, message, where);
    }

    template<typename Make>
        requires std::invocable<Make &>
    void log(LogLevel level, QAnyStringView category, Make &&make, Source where = std::source_location::current())
    {
        if (admits(level))
            dispatch(level, category, QString(std::invoke(make)), where);
    }
    template<typename Make>
        requires std::invocable<Make &>
    void error(QAnyStringView category, Make &&make, Source where = std::source_location::current())
    {
        dispatch(LogLevel::Error, category, QString(std::invoke(make)), where);
    }
    template<typename Make>
        requires std::invocable<Make &>
    void info(QAnyStringView category, Make &&make, Source where = std::source_location::current())
    {
        log(LogLevel::Info, category, make, where);
    }
    template<typename Make>
        requires std::invocable<Make &>
    void debug(QAnyStringView category, Make &&make, Source where = std::source_location::current())
    {
        log(LogLevel::Debug, category, make, where);
    }
    template<typename Make>
        requires std::invocable<Make &>
    void notice(QAnyStringView category, Make &&make, Source where = std::source_location::current())
    {
        dispatch(LogLevel::Info, category, QString(std::invoke(make)), where);
    }

    // A format with %1, %2 … and its arguments, formatted as chained
    // QString::arg calls would, on the thread of a sink that writes later.
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void log(LogLevel level, QAnyStringView category, LogFormat format, Args &&...args)
    {
        if (admits(level))
            dispatchFormatted(level, category, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void error(QAnyStringView category, LogFormat format, Args &&...args)
    {
        dispatchFormatted(LogLevel::Error, category, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void info(QAnyStringView category, LogFormat format, Args &&...args)
    {
        log(LogLevel::Info, category, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void debug(QAnyStringView category, LogFormat format, Args &&...args)
    {
        log(LogLevel::Debug, category, format, std::forward<Args>(args)...);
    }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void notice(QAnyStringView category, LogFormat format, Args &&...args)
    {
        dispatchFormatted(LogLevel::Info, category, format, std::forward<Args>(args)...);
    }

    // The first sink that is a RotatingFileLogSink, if any.
    std::shared_ptr<RotatingFileLogSink> fileSink() const;
    // Why that sink is not writing, if it has a reason.
    std::optional<QString> fileLoggingError() const;

    // Routes Qt's own messages (qDebug … qFatal, and Qt's warnings) into the
    // shared log, so that none reaches only stderr: debug as Debug, info as
    // Info, warnings and worse as Error, under the message's category ("qt"
    // for Qt's default one). Call once at start-up, after the sinks are set. A
    // message raised while a sink is logging goes to the handler installed
    // before, as does everything once the shared log is gone.
    static void routeQtMessages();

    // The folder `name` inside the user's logs folder, created with its
    // parents when missing. Throws PlatformError when it cannot be created.
    static QString logsFolder(const QString &name);

private:
    explicit Log(std::shared_ptr<LogSink> firstSink);
    void dispatch(LogLevel level, QAnyStringView category, const QString &message, Source where);
    void dispatch(LogLevel level, QAnyStringView category, std::shared_ptr<const DeferredLogMessage> message, Source where);
    template<typename... Args>
    void dispatchFormatted(LogLevel level, QAnyStringView category, LogFormat format, Args &&...args)
    {
        if (m_sinks.empty())
            return;
        dispatch(level, category,
                 std::make_shared<const FormattedLogMessage<LogArgument<Args>...>>(
                     format.text(), keptLogArgument(std::forward<Args>(args))...),
                 Source(format.file(), format.line()));
    }
    LogEntry makeEntry(LogLevel level, QAnyStringView category, Source where) const;
    bool m_sinksFormatLater = false; // every sink takes a deferred message

    std::atomic<int> m_minimumLevel;
    std::vector<std::shared_ptr<LogSink>> m_sinks;
    Clock *m_clock;
};

} // namespace quil
