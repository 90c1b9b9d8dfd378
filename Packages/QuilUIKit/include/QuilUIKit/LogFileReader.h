#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include "QuilUIKit/LogFileContents.h"
#include "QuilUIKit/LogLine.h"

// Reads a log file back into classified lines, by default only its newest
// part, and filters lines by level and text. Pure functions; any thread.
namespace quil::LogFileReader {

inline constexpr qsizetype defaultMaxLines = 5000;
inline constexpr qint64 defaultMaxBytes = 1'000'000;

enum class Extent {
    Tail,  // at most `maxBytes` of the newest bytes and `maxLines` lines
    Whole, // every non-blank line of the file
};

// Never fails: a file that cannot be read gives LogFileContents::empty().
LogFileContents read(const QString &path, Extent extent, qsizetype maxLines = defaultMaxLines,
                     qint64 maxBytes = defaultMaxBytes);

// The level tag at bytes 23 to 27 of a logger line, else the first tag found
// anywhere in the order error, debug, info; Plain when there is none.
LogLine::Level level(const QString &text);

// Lines separated by '\n' holding a byte other than tab, VT, FF, CR or space.
qint64 countNonBlankLines(QByteArrayView bytes);

// The lines whose level is shown (Plain goes with info) and, unless the query
// trimmed of tabs and spaces is empty, whose text contains it in any case.
QList<LogLine> filter(const QList<LogLine> &lines, bool showError, bool showInfo, bool showDebug, const QString &query);

} // namespace quil::LogFileReader
