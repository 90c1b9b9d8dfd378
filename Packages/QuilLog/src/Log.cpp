#include "QuilLog/Log.h"

#include "QuilLog/ConsoleLogSink.h"
#include "QuilLog/LogEntry.h"
#include "QuilLog/RotatingFileLogSink.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>

#include <QtGlobal>

#include <array>
#include <atomic>
#include <algorithm>
#include <cstring>

namespace quil {

Log::Log() : m_minimumLevel(rawValue(LogLevel::Info)), m_clock(&Clock::system()) {}

Log::Log(std::shared_ptr<LogSink> firstSink) : Log()
{
    m_sinks.push_back(std::move(firstSink));
}

namespace {

// The shared log while it lives; Qt's messages are routed only into it.
std::atomic<Log *> sharedLog{nullptr};
std::atomic<QtMessageHandler> handlerBefore{nullptr};
std::atomic<bool> routing{false};
thread_local bool insideRoutedMessage = false;

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler before = handlerBefore.load())
        before(type, context, message);
}

void routeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Log *log = sharedLog.load();
    // A sink that raises a message while logging would come back here.
    if (!log || insideRoutedMessage) {
        passOn(type, context, message);
        return;
    }
    insideRoutedMessage = true;
    LogLevel level = LogLevel::Error;
    if (type == QtDebugMsg)
        level = LogLevel::Debug;
    else if (type == QtInfoMsg)
        level = LogLevel::Info;
    const char *category = context.category;
    const bool qtDefault = !category || std::strcmp(category, "default") == 0;
    log->log(level, qtDefault ? QAnyStringView("qt") : QAnyStringView(category), message,
             Log::Source(context.file ? context.file : "", context.line));
    insideRoutedMessage = false;
    if (type == QtFatalMsg)
        passOn(type, context, message); // which ends the process
}

} // namespace

Log::~Log()
{
    Log *self = this;
    sharedLog.compare_exchange_strong(self, nullptr);
}

Log &Log::shared()
{
    // Destroyed at exit, so that the file sink writes out what is queued.
    static Log instance(std::make_shared<ConsoleLogSink>());
    static const bool registered = [] {
        sharedLog.store(&instance);
        return true;
    }();
    (void)registered;
    return instance;
}

void Log::routeQtMessages()
{
    shared();
    if (routing.exchange(true))
        return;
    handlerBefore.store(qInstallMessageHandler(&routeQtMessage));
}

void Log::setSinks(std::vector<std::shared_ptr<LogSink>> sinks)
{
    m_sinks = std::move(sinks);
    m_sinksFormatLater = std::all_of(m_sinks.begin(), m_sinks.end(), [](const auto &sink) { return sink->formatsLater(); });
}

void Log::setClock(Clock &clock)
{
    m_clock = &clock;
}

namespace {

// A thread's few latest categories and source file names as strings. Each
// call site logs under the same few, so an entry mostly shares a string made
// before rather than making its own on the caller's time.
class RecentNames {
public:
    QString category(QAnyStringView name)
    {
        for (const QString &known : m_categories) {
            if (!known.isNull() && QAnyStringView::equal(name, known))
                return known;
        }
        QString made = name.toString();
        m_categories[m_nextCategory] = made;
        m_nextCategory = (m_nextCategory + 1) % kSize;
        return made;
    }

    QString file(const char *name)
    {
        for (std::size_t i = 0; i < kSize; ++i) {
            if (!m_files[i].isNull() && std::strcmp(m_fileKeys[i].constData(), name) == 0)
                return m_files[i];
        }
        QString made = QString::fromUtf8(name);
        m_fileKeys[m_nextFile] = QByteArray(name);
        m_files[m_nextFile] = made;
        m_nextFile = (m_nextFile + 1) % kSize;
        return made;
    }

private:
    static constexpr std::size_t kSize = 8;
    std::array<QString, kSize> m_categories;
    std::size_t m_nextCategory = 0;
    std::array<QByteArray, kSize> m_fileKeys;
    std::array<QString, kSize> m_files;
    std::size_t m_nextFile = 0;
};

RecentNames &recentNames()
{
    thread_local RecentNames names;
    return names;
}

} // namespace

LogEntry Log::makeEntry(LogLevel level, QAnyStringView category, Source where) const
{
    LogEntry entry;
    // The system clock answers in local time, which costs a time-zone lookup
    // on every call; the same instant in UTC is cheap, and lines are put into
    // local time when they are formatted.
    entry.timestamp = m_clock == &Clock::system() ? QDateTime::currentDateTimeUtc() : m_clock->now();
    entry.level = level;
    RecentNames &names = recentNames();
    entry.category = names.category(category);
    const char *file = where.file ? where.file : "";
    if (const char *slash = std::strrchr(file, '/'))
        file = slash + 1;
    entry.file = names.file(file);
    entry.line = where.line;
    return entry;
}

void Log::dispatch(LogLevel level, QAnyStringView category, const QString &message, Source where)
{
    if (m_sinks.empty())
        return;
    LogEntry entry = makeEntry(level, category, where);
    entry.message = message;
    for (const auto &sink : m_sinks)
        sink->write(entry);
}

void Log::dispatch(LogLevel level, QAnyStringView category, std::shared_ptr<const DeferredLogMessage> message,
                   Source where)
{
    LogEntry entry = makeEntry(level, category, where);
    if (m_sinksFormatLater)
        entry.deferredMessage = std::move(message);
    else
        entry.message = message->text(); // once, for every sink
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
