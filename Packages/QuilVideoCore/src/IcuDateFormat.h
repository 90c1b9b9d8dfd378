#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quil {

// A Unicode date pattern in the fixed locale "en_US_POSIX" and the system time
// zone. Patterns may be typed by the user, so they go to ICU, never to Qt's own
// date format. Not thread-safe: one owner at a time.
class IcuDateFormat {
public:
    // Throws NamingError (invalidDateFormat) when ICU refuses the pattern.
    explicit IcuDateFormat(const QString &pattern);
    IcuDateFormat(IcuDateFormat &&) noexcept;
    IcuDateFormat &operator=(IcuDateFormat &&) noexcept;
    ~IcuDateFormat();

    QString format(const QDateTime &date) const;
    // The instant `text` names from its start; nothing when it does not parse.
    std::optional<QDateTime> parse(const QString &text) const;

    // One-off formatting with a fresh formatter.
    static QString format(const QDateTime &date, const QString &pattern);

private:
    struct Impl; // owns the ICU formatter
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil
