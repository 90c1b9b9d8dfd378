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

#include "QuilLog/LogLevel.h"
#include "QuilLog/LogSink.h"

namespace quil {

class Clock;
class RotatingFileLogSink;

// The process-wide logger. Any thread may log; an entry the level admits
// goes to every sink in order, on the calling thread. The level test comes
// first: a rejected call reads no clock and builds no text. Messages may be
// given built or as a callable that builds them only once admitted:
//     Log::shared().debug("scan", [&] { return u"code [%1]"_s.arg(code); });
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

    // The first sink that is a RotatingFileLogSink, if any.
    std::shared_ptr<RotatingFileLogSink> fileSink() const;
    // Why that sink is not writing, if it has a reason.
    std::optional<QString> fileLoggingError() const;

    // The folder `name` inside the user's logs folder, created with its
    // parents when missing. Throws PlatformError when it cannot be created.
    static QString logsFolder(const QString &name);

private:
    explicit Log(std::shared_ptr<LogSink> firstSink);
    void dispatch(LogLevel level, QAnyStringView category, const QString &message, Source where);

    std::atomic<int> m_minimumLevel;
    std::vector<std::shared_ptr<LogSink>> m_sinks;
    Clock *m_clock;
};

} // namespace quil
