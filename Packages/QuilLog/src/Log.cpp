#include "QuilLog/Log.h"

#include "QuilLog/ConsoleLogSink.h"
#include "QuilLog/LogEntry.h"
#include "QuilLog/RotatingFileLogSink.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>

#include <cstring>

namespace quil {

Log::Log() : m_minimumLevel(rawValue(LogLevel::Info)), m_clock(&Clock::system()) {}

Log::Log(std::shared_ptr<LogSink> firstSink) : Log()
{
    m_sinks.push_back(std::move(firstSink));
}

Log::~Log() = default;

Log &Log::shared()
{
    // Destroyed at exit, so that the file sink writes out what is queued.
    static Log instance(std::make_shared<ConsoleLogSink>());
    return instance;
}

void Log::setSinks(std::vector<std::shared_ptr<LogSink>> sinks)
{
    m_sinks = std::move(sinks);
}

void Log::setClock(Clock &clock)
{
    m_clock = &clock;
}

void Log::dispatch(LogLevel level, QAnyStringView category, const QString &message, Source where)
{
    if (m_sinks.empty())
        return;
    LogEntry entry;
    // The system clock answers in local time, which costs a time-zone lookup
    // on every call; the same instant in UTC is cheap, and lines are put into
    // local time when they are formatted.
    entry.timestamp = m_clock == &Clock::system() ? QDateTime::currentDateTimeUtc() : m_clock->now();
    entry.level = level;
    entry.category = category.toString();
    entry.message = message;
    const char *file = where.file ? where.file : "";
    if (const char *slash = std::strrchr(file, '/'))
        file = slash + 1;
    entry.file = QString::fromUtf8(file);
    entry.line = where.line;
    for (const auto &sink : m_sinks)
        sink->write(entry);
}

std::shared_ptr<RotatingFileLogSink> Log::fileSink() const
{
    for (const auto &sink : m_sinks) {
        if (auto fileSink = std::dynamic_pointer_cast<RotatingFileLogSink>(sink))
            return fileSink;
    }
    return nullptr;
}

std::optional<QString> Log::fileLoggingError() const
{
    if (const auto sink = fileSink())
        return sink->fileLoggingError();
    return std::nullopt;
}

QString Log::logsFolder(const QString &name)
{
    const QString folder = StandardPaths::logs() + QLatin1Char('/') + name;
    FileSystem::createFolder(folder);
    return folder;
}

} // namespace quil
