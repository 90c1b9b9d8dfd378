#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "QuilLog/LogLevel.h"

namespace quil {

// One admitted log call, as every sink receives it. A plain value; any thread.
struct LogEntry {
    QDateTime timestamp;
    LogLevel level = LogLevel::Info;
    QString category;
    QString message;
    QString file; // the caller's source file name, without its folders
    int line = 0; // the caller's source line

    // The entry as one line of the log, without a line break at its end:
    // "yyyy-MM-dd HH:mm:ss.SSS [L] [category] message" in local time. Category
    // and message are inserted unchanged; file and line never appear.
    QString lineText() const;

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

// The entries' lines joined by single line feeds, none after the last.
QString joinedLines(const QList<LogEntry> &entries);

} // namespace quil
