/*
 * Keeps recent log entries in a list that belongs to the thread this object lives in. write() only
 * posts a copy of the entry; append() later runs from that thread's event loop, adds it, trims the
 * front and signals. loadTail() puts entries parsed from a log file before those already held.
 * There is no lock, so the other methods that touch the list or the limit belong on the object's
 * own thread.
 */
#include "QuilLog/MemoryLogSink.h"

#include "LogTimestamp.h"

#include <QFile>
#include <QMetaObject>
#include <QStringDecoder>

#include <algorithm>

namespace quil {

MemoryLogSink::MemoryLogSink(int capacity, QObject *parent) : QObject(parent), m_capacity(std::max(capacity, 0)) {}

void MemoryLogSink::write(const LogEntry &entry)
{
    // Posted to this object: a sink already gone drops what was still queued.
    QMetaObject::invokeMethod(this, [this, entry] { append(entry); }, Qt::QueuedConnection);
}

void MemoryLogSink::setCapacity(int capacity)
{
    // Clamped before the comparison, so -5 on a sink of capacity 0 changes and signals nothing.
    capacity = std::max(capacity, 0);
    if (m_capacity == capacity)
        return;
    m_capacity = capacity;
    Q_EMIT capacityChanged(m_capacity);
}

void MemoryLogSink::trimToCapacity()
{
    if (m_entries.size() > m_capacity)
        m_entries.remove(0, m_entries.size() - m_capacity);
}

void MemoryLogSink::append(const LogEntry &entry)
{
    m_entries.append(entry);
    trimToCapacity();
    Q_EMIT entriesChanged();
}

void MemoryLogSink::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT entriesChanged();
}

void MemoryLogSink::loadTail(const QString &path, int lineCount)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens only as the QString is made, so hasError() means something only after
    // this line.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    const qsizetype first = std::max<qsizetype>(0, pieces.size() - std::max(lineCount, 0));
    QList<LogEntry> loaded;
    for (qsizetype i = first; i < pieces.size(); ++i) {
        if (auto entry = parseLine(pieces[i]))
            loaded.append(std::move(*entry));
    }
    // File lines first, held entries after them: the trim cuts from the front, so the oldest go
    // first.
    loaded.append(m_entries);
    m_entries = std::move(loaded);
    trimToCapacity();
    Q_EMIT entriesChanged();
}

// For "2024-03-05 07:08:09.010 [E] [app] x" stampEnd is 23, then come "E", "app" and "x". A line
// without a valid timestamp, such as the second line of a multi-line message, becomes an Info
// entry at the epoch with its whole text.
std::optional<LogEntry> MemoryLogSink::parseLine(const QString &line)
{
    if (line.isEmpty())
        return std::nullopt;
    LogEntry entry;
    entry.file = QString();
    entry.line = 0;

    const qsizetype stampEnd = line.indexOf(QStringLiteral(" ["));
    const std::optional<QDateTime> stamp = stampEnd < 0 ? std::nullopt : detail::parseLogTimestamp(line.left(stampEnd));
    if (!stamp) {
        entry.timestamp = QDateTime::fromMSecsSinceEpoch(0);
        entry.level = LogLevel::Info;
        entry.message = line;
        return entry;
    }
    entry.timestamp = *stamp;

    // A scanner over the rest: a missing skip text leaves the position alone.
    qsizetype position = stampEnd;
    const auto skip = [&](QStringView text) {
        if (QStringView(line).mid(position).startsWith(text))
            position += text.size();
    };
    // Without the stop character it takes the rest, which leaves the later pieces empty.
    const auto upTo = [&](QChar stop) {
        const qsizetype end = line.indexOf(stop, position);
        const qsizetype until = end < 0 ? line.size() : end;
        const QString taken = line.mid(position, until - position);
        position = until;
        return taken;
    };
    skip(u" [");
    const QString letter = upTo(QLatin1Char(']'));
    skip(u"] [");
    entry.category = upTo(QLatin1Char(']'));
    skip(u"] ");
    entry.message = line.mid(position);
    if (letter == QStringLiteral("E"))
        entry.level = LogLevel::Error;
    else if (letter == QStringLiteral("D"))
        entry.level = LogLevel::Debug;
    else
        entry.level = LogLevel::Info;
    return entry;
}

} // namespace quil
