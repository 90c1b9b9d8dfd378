#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// Names of day folders, movies, thumbnails and working files. Pure functions,
// safe on any thread; every date is formatted in the fixed locale
// "en_US_POSIX" and the system time zone.
namespace QuilVideoNaming {

inline const QString defaultDayFolderFormat = QStringLiteral("yyyyMMdd");
inline const QString movieExtension = QStringLiteral("mp4");
inline const QString workingMoviePrefix = QStringLiteral("myRecordedMovie");
inline constexpr int minimumTakeDigits = 3;
inline const QString idPlaceholder = QStringLiteral("[id]");
// A customer ID becomes part of file names that get further suffixes
// ("_m001.mp4.jpg.part" and a leading "."), so it is kept well below the
// file system's 255 bytes.
inline constexpr int maximumCustomerIDBytes = 128;

// The day-folder name of `date` moved back by `hourOffset` hours, in the Unicode
// date pattern `format`. Throws NamingError (invalidDateFormat) when ICU
// refuses the pattern.
QString dayFolderName(const QDateTime &date, const QString &format, int hourOffset);

// The day a day-folder name stands for, only when `name` is exactly what
// dayFolderName gives for that day in `format` (no suffix, no other pattern).
// Throws NamingError (invalidDateFormat) when ICU refuses the pattern.
std::optional<QDate> dayFolderDate(const QString &name, const QString &format);

// "A1234_m007.mp4": the take zero-padded to three digits, longer ones in full.
QString movieFileName(const QString &customerID, qint64 take, const QString &extension);
// What every movie file name of `customerID` begins with.
QString movieFileNamePrefix(const QString &customerID);
// Appends a take's number (1 or more) as movie file names spell it: at
// least three digits.
void appendTakeNumber(QString &name, qint64 take);

// The take number of a name ending (before its extension) in "_m" and three or more digits.
std::optional<qint64> takeIndex(const QString &fileName);

// The text before the first "_" of a name without its extension, trimmed.
std::optional<QString> customerID(const QString &fileName);

// The movie's whole file name followed by ".jpg".
QString thumbnailName(const QString &movieFileName);

// "myRecordedMovie_yyyyMMdd_HHmmss.<extension>": the working file of a take.
QString fallbackMovieName(const QDateTime &date, const QString &extension);

// `templateText` with every "[id]" replaced by `customerID`.
QString substituteID(const QString &templateText, const QString &customerID);

// True when `id` can stand in a file name without leaving its folder: not
// empty, no "/" or "\", not "." or "..", no leading ".", no control
// character, at most maximumCustomerIDBytes in UTF-8.
bool isSafeCustomerID(const QString &id);

} // namespace QuilVideoNaming

} // namespace quil
