#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace quil::detail {

// Line timestamps: "yyyy-MM-dd HH:mm:ss.SSS" in the current time zone with the
// fixed locale "en_US_POSIX", so a line never depends on LANG or LC_TIME.
// Always 23 characters for years 1000 to 9999. Any thread.
QString formatLogTimestamp(const QDateTime &time);
void appendLogTimestamp(QString &to, const QDateTime &time);

// Appends the line of LogEntry::lineText() and a line feed, as UTF-8, to
// `out` without a temporary: what the file sink writes.
void appendLogLineUtf8(QByteArray &out, std::int64_t msecsSinceEpoch, QChar letter, QStringView category,
                       QStringView message);

// Whether `text` is exactly 23 characters of that form: the one check every
// reader of log lines makes before a timestamp goes near ICU.
bool hasLogTimestampShape(QStringView text);

// The inverse; nothing when `text` does not have that shape or is no real
// time (a 13th month, say).
std::optional<QDateTime> parseLogTimestamp(const QString &text);

// "yyyy-MM-dd HH:mm:ss" in the user's own locale and time zone, for the
// times a recovery note quotes.
QString formatUserLocaleTime(const QDateTime &time);

} // namespace quil::detail
