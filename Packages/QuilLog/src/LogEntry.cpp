/*
 * Builds the log's text form of entries: joinedLines() calls lineText() per entry and places line
 * feeds between them.
 */
#include "QuilLog/LogEntry.h"

#include "LogTimestamp.h"

namespace quil {

QString LogEntry::lineText() const
{
    QString text;
    // 23 units for the timestamp and 8 for the fixed parts: " [", the letter, "] [" and "] " (2 +
    // 1 + 3 + 2).
    text.reserve(23 + 8 + category.size() + message.size());
    detail::appendLogTimestamp(text, timestamp);
    text += u" [";
    text += logLevelLetter(level);
    text += u"] [";
    text += category;
    text += u"] ";
    text += message;
    return text;
}

QString joinedLines(const QList<LogEntry> &entries)
{
    QString text;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += entries[i].lineText();
    }
    return text;
}

} // namespace quil
