#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

#include "QuilLog/DeferredLogMessage.h"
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
    // Set, with `message` empty, only for sinks that format later.
    std::shared_ptr<const DeferredLogMessage> deferredMessage;

    // The message, made now when it is deferred.
    QString messageText() const { return deferredMessage ? deferredMessage->text() : message; }

    // The entry as one line of the log, without a line break at its end:
    // "yyyy-MM-dd HH:mm:ss.SSS [L] [category] message" in local time. Category
    // and message are inserted unchanged; file and line never appear.
    QString lineText() const;

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

// The entries' lines joined by single line feeds, none after the last.
QString joinedLines(const QList<LogEntry> &entries);

} // namespace quil
