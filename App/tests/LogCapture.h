/*
 * Swaps the shared logger's sinks for one that stores entries in memory, so a test can read what
 * was logged while the object lived. Logging threads write into the sink under a lock, and readers
 * get a copy taken under the same lock.
 */
#pragma once

#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/LogSink.h>

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace quil::test {

// Replaces the shared logger's sinks for the lifetime of the object and keeps
// every entry; the old sinks come back afterwards.
class LogCapture {
public:
    // The old sinks are read in the initialiser list, before the body replaces them. Captures that
    // overlap have to end in reverse order, or the wrong sinks come back.
    LogCapture() : m_previous(Log::shared().sinks()), m_sink(std::make_shared<Sink>())
    {
        Log::shared().setSinks({m_sink});
    }
    ~LogCapture() { Log::shared().setSinks(m_previous); }

    std::vector<LogEntry> entries() const { return m_sink->entries(); }
    // An empty category selects every entry; the order is that of writing.
    QStringList messages(const QString &category = {}) const
    {
        QStringList out;
        for (const auto &entry : entries()) {
            if (category.isEmpty() || entry.category == category)
                out.append(entry.message);
        }
        return out;
    }

private:
    class Sink final : public LogSink {
    public:
        void write(const LogEntry &entry) override
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(entry);
        }
        std::vector<LogEntry> entries() const
        {
            std::lock_guard lock(m_mutex);
            return m_entries;
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<LogEntry> m_entries;
    };

    std::vector<std::shared_ptr<LogSink>> m_previous;
    // Shared with the logger, so the sink stays valid for as long as either still holds it.
    std::shared_ptr<Sink> m_sink;
};

} // namespace quil::test
