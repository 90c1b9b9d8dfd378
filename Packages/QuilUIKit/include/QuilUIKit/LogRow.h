#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <QuilLog/LogEntry.h>

namespace quil {

// How one entry looks in the log console: its line in an 11-point
// monospaced font, red for errors, the text colour for info and the
// secondary colour for debug. The console draws its rows lazily from this.
class LogRow {
public:
    explicit LogRow(LogEntry entry) : m_entry(std::move(entry)) {}

    const LogEntry &entry() const { return m_entry; }
    QString text() const { return m_entry.lineText(); }
    QColor color(const QPalette &palette) const { return colorFor(m_entry.level, palette); }

    static QFont font();
    static QColor colorFor(LogLevel level, const QPalette &palette);

private:
    LogEntry m_entry;
};

} // namespace quil
