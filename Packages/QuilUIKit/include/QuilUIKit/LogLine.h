#pragma once

#include <QString>

namespace quil {

// One line of a log file as read back, with the level its tag shows.
// A plain value; any thread.
struct LogLine {
    enum class Level {
        Error, // carries " [E] "
        Info,  // carries " [I] "
        Debug, // carries " [D] "
        Plain, // no level tag: a continuation or foreign line
    };

    LogLine() = default;
    // Classifies `text` as LogFileReader::level does.
    explicit LogLine(QString text);
    LogLine(QString text, Level level) : text(std::move(text)), level(level) {}

    QString text; // without its line break or a trailing carriage return
    Level level = Level::Plain;

    friend bool operator==(const LogLine &, const LogLine &) = default;
};

} // namespace quil
