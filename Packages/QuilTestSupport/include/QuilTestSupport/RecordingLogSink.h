#pragma once

#include <QuilLog/LogEntry.h>
#include <QuilLog/LogSink.h>

#include <mutex>
#include <vector>

namespace quil::test {

// Keeps every entry written to it, from any thread, for a test to read back.
// Header-only, so that test support needs no link to the logger.
class RecordingLogSink final : public LogSink {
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

} // namespace quil::test
