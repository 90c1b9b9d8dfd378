#pragma once

#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/LogSink.h>

#include "QuilTestSupport/RecordingLogSink.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace quil::test {

// Replaces the shared logger's sinks for the lifetime of the object and keeps
// every entry; the old sinks come back afterwards. Header-only, like the sink.
class LogCapture {
public:
    LogCapture() : m_previous(Log::shared().sinks()), m_sink(std::make_shared<RecordingLogSink>())
    {
        Log::shared().setSinks({m_sink});
    }
    ~LogCapture() { Log::shared().setSinks(m_previous); }

    std::vector<LogEntry> entries() const { return m_sink->entries(); }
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
    std::vector<std::shared_ptr<LogSink>> m_previous;
    std::shared_ptr<RecordingLogSink> m_sink;
};

} // namespace quil::test
