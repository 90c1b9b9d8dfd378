// Here: the log sink for the systemd journal.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

#include "QuilLog/LogSink.h"

namespace quil {

class SystemJournal;

// Sends each entry's message to the system journal, with `subsystem` as its
// identifier and the category as a field; the journal keeps time and level
// itself. One journal writer per category, made on first use. Any thread.
class OSLogSink final : public LogSink {
public:
    explicit OSLogSink(QString subsystem);
    ~OSLogSink() override;

    void write(const LogEntry &entry) override;

    const QString &subsystem() const { return m_subsystem; }
    // How many categories have a writer so far.
    int loggerCount() const;

private:
    std::shared_ptr<const SystemJournal> logger(const QString &category);

    QString m_subsystem;
    mutable std::mutex m_lock; // guards m_loggers only
    QHash<QString, std::shared_ptr<const SystemJournal>> m_loggers;
};

} // namespace quil
