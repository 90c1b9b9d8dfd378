#pragma once

#include <QList>

#include <optional>

#include "QuilUIKit/LogLine.h"

namespace quil {

// The result of one read of a log file. A plain value; any thread.
struct LogFileContents {
    LogFileContents() = default;
    // Without `totalLines` the count is that of `lines`.
    LogFileContents(QList<LogLine> lines, bool isTail, std::optional<qint64> totalLines = std::nullopt)
        : lines(std::move(lines)), isTail(isTail), totalLines(totalLines.value_or(this->lines.size()))
    {
    }

    // No lines, not a tail, no lines in the file.
    static LogFileContents empty() { return {}; }

    QList<LogLine> lines; // oldest first
    bool isTail = false;  // older lines of the file were left out
    qint64 totalLines = 0; // non-blank lines in the whole file, at least lines.size()

    friend bool operator==(const LogFileContents &, const LogFileContents &) = default;
};

} // namespace quil
