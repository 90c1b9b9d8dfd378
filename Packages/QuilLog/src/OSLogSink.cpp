/*
 * Sends each entry to the system journal through a writer kept for its category. write() gets the
 * writer from logger(), which makes it on first use under the lock, then maps the level to a
 * journal priority and sends.
 */
#include "QuilLog/OSLogSink.h"

#include "QuilLog/LogEntry.h"

#include <QuilPlatform/SystemJournal.h>

namespace quil {

OSLogSink::OSLogSink(QString subsystem) : m_subsystem(std::move(subsystem)) {}

OSLogSink::~OSLogSink() = default;

std::shared_ptr<const SystemJournal> OSLogSink::logger(const QString &category)
{
    std::lock_guard lock(m_lock);
    // operator[] adds an empty slot for a new category; the lock keeps two threads from filling it
    // twice.
    auto &slot = m_loggers[category];
    if (!slot)
        slot = std::make_shared<const SystemJournal>(m_subsystem, category);
    return slot;
}

void OSLogSink::write(const LogEntry &entry)
{
    const auto journal = logger(entry.category); // the lock is released before sending
    SystemJournal::Priority priority = SystemJournal::Priority::Info;
    switch (entry.level) {
    case LogLevel::Error:
        priority = SystemJournal::Priority::Error;
        break;
    case LogLevel::Info:
        priority = SystemJournal::Priority::Info;
        break;
    case LogLevel::Debug:
        priority = SystemJournal::Priority::Debug;
        break;
    }
    journal->send(priority, entry.message);
}

int OSLogSink::loggerCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_loggers.size());
}

} // namespace quil
