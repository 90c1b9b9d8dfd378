#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "QuilLog/LogEntry.h"
#include "QuilLog/LogSink.h"

namespace quil {

// The newest entries in memory, for a console that watches the log live.
// A model on the main thread: `entries` and `capacity` are read and changed
// there only; `write` may be called from any thread and only queues the
// append to the main thread.
class MemoryLogSink final : public QObject, public LogSink {
    Q_OBJECT
    Q_PROPERTY(int capacity READ capacity WRITE setCapacity NOTIFY capacityChanged)

public:
    explicit MemoryLogSink(int capacity, QObject *parent = nullptr);

    void write(const LogEntry &entry) override;

    const QList<LogEntry> &entries() const { return m_entries; }
    int capacity() const { return m_capacity; }
    // Applies from the next append or load; negative counts as 0.
    void setCapacity(int capacity);

    void append(const LogEntry &entry);
    void clear();
    // Puts the last `lineCount` lines of the log file at `path` in front of
    // the entries; does nothing when the file cannot be read as UTF-8.
    void loadTail(const QString &path, int lineCount);

    // A line of the log back into an entry: nothing for an empty line; a line
    // without a readable timestamp becomes an info entry of 1970 holding the
    // whole line.
    static std::optional<LogEntry> parseLine(const QString &line);

Q_SIGNALS:
    void entriesChanged();
    void capacityChanged(int capacity);

private:
    void trimToCapacity();

    QList<LogEntry> m_entries;
    int m_capacity;
};

} // namespace quil
