#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil::detail {

// Line timestamps: "yyyy-MM-dd HH:mm:ss.SSS" in the current time zone with the
// fixed locale "en_US_POSIX", so a line never depends on LANG or LC_TIME.
// Always 23 characters for years 1000 to 9999. Any thread.
QString formatLogTimestamp(const QDateTime &time);
void appendLogTimestamp(QString &to, const QDateTime &time);

// The inverse; nothing when `text` does not follow the pattern.
std::optional<QDateTime> parseLogTimestamp(const QString &text);

// "yyyy-MM-dd HH:mm:ss" in the user's own locale and time zone, for the
// times a recovery note quotes.
QString formatUserLocaleTime(const QDateTime &time);

} // namespace quil::detail
