#pragma once

#include "Common/QuilPrintToFileSets.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <exception>
#include <optional>
#include <string>

namespace quil {

// Reads the companion photo station's day-folder naming (Main Images Folder,
// sitting-folder tokens, working-day midnight) and turns it into our three
// settings, or says why its naming cannot be one of our day folders. Writes
// nothing and keeps no state; runs on the caller's thread (the settings
// window's, the main thread).
namespace QuilMorvanexSync {

struct Settings {
    QString root;        // the companion's Main Images Folder, one final "/" removed
    QString dailyFormat; // a Unicode date pattern: letters are fields, 'text' is literal, '' an apostrophe
    int cutoffMinutes = 0;
    friend bool operator==(const Settings &, const Settings &) = default;
};

// One piece of the companion's sitting-folder name.
struct Piece {
    enum class Kind { literal, date, other };
    Kind kind = Kind::literal;
    QString text; // the fixed text, the date format, or the name of what no date format can express
    friend bool operator==(const Piece &, const Piece &) = default;
};

class Failure : public std::exception {
public:
    enum class Kind { unsupportedSittingName, notInstalled, noMainImagesFolder };

    explicit Failure(Kind kind, QString reason = {});

    Kind kind() const noexcept { return m_kind; }
    const QString &reason() const noexcept { return m_reason; }
    // The sentence the settings window shows.
    QString description() const;
    // "unsupportedSittingName("it has no date in it")", "notInstalled"
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Kind m_kind;
    QString m_reason;
    std::string m_text;
};

// A date-format pattern, or why there is none.
struct DailyFormat {
    std::optional<QString> pattern;
    QString failureReason;
};

// Throws Failure.
Settings readSettings(const QuilPrintToFileSets::CompanionDomains &domains = QuilPrintToFileSets::CompanionDomains::fromSettings());

// "yyyy-MM-dd" without token data.
DailyFormat dailyFormat(const std::optional<QByteArray> &tokenData);
// Nothing when the data is no keyed archive of an array.
std::optional<QList<Piece>> pieces(const QByteArray &tokenData);
// One decoded element of the token array.
Piece piece(const QVariant &element);
// Hour × 60 + minute of `date` in `zone`; 180 (3:00) without a date.
int cutoffMinutes(const std::optional<QDateTime> &date, const QTimeZone &zone);

} // namespace QuilMorvanexSync

} // namespace quil
