#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace quil {

class SerialExecutor;

// Names, creates and lists the day folders of one masters folder. Every
// operation runs on the manager's own serial executor; callers on a thread with
// an event loop await it. Holds only its configuration and never caches a
// listing. Paths are absolute local paths.
class DailyFolderManager {
public:
    // Whether the next movie takes the first free take number or take 1.
    enum class Overwrite { NextFreeTake, FirstTake };

    // Throws NamingError (invalidDateFormat) when ICU refuses `dateFormat`.
    DailyFolderManager(QString baseFolder, QString dateFormat);
    DailyFolderManager(const DailyFolderManager &) = delete;
    DailyFolderManager &operator=(const DailyFolderManager &) = delete;
    ~DailyFolderManager();

    // Whether `name` may name a day folder: one visible child of the masters
    // folder (no separator, not "." or "..", no leading "."). Every operation
    // given a day-folder name refuses any other.
    static bool isDayFolderName(const QString &name);

    const QString &baseFolder() const { return m_baseFolder; }
    const QString &dateFormat() const { return m_dateFormat; }

    // The day-folder name of `date`, with no working-day offset.
    QCoro::Task<QString> dayName(QDateTime date);
    // baseFolder/dayName; throws NamingError (unsafeFolderName) when the name
    // would not be one child of baseFolder.
    QCoro::Task<QString> dayFolderURL(QDateTime date);
    // Creates the day folder with its parents; throws PlatformError or NamingError.
    QCoro::Task<QString> ensureDayFolder(QDateTime date);
    QCoro::Task<QStringList> movies(QString customerID, QDateTime date);
    // The customer's movies of `date`, and from the same read of the folder the
    // names that may be their thumbnails under another letter case or normal
    // form (see listCustomerMovies): a search reads a large folder once.
    struct MoviesAndThumbnails {
        QStringList movies;
        QStringList thumbnailCandidates;
    };
    QCoro::Task<MoviesAndThumbnails> moviesAndThumbnails(QString customerID, QDateTime date);
    QCoro::Task<int> movieCount(QString customerID, QDateTime date);
    // Creates the day folder first; throws PlatformError or NamingError
    // (unsafeCustomerID, unsafeFolderName).
    QCoro::Task<QString> nextMovieURL(QString customerID, QString extension, Overwrite overwrite, QDateTime date);

    QCoro::Task<QString> folderURL(QString dayFolderName);
    // Never creates the folder; a folder that cannot be listed counts 0.
    QCoro::Task<int> movieCount(QString customerID, QString dayFolderName);
    QCoro::Task<QString> nextMovieURL(QString customerID, QString extension, Overwrite overwrite,
                                      QString dayFolderName);

    // The customer's movies in `folder`, sorted by file name in code-point
    // order; a folder that cannot be listed gives an empty list.
    QCoro::Task<QStringList> movies(QString customerID, QString folder);

private:
    // On the executor: the customer's movies in the day folder of `date`, and
    // with `thumbnails` the names that may be theirs.
    QStringList listDay(const QString &customerID, const QDateTime &date, QStringList *thumbnails) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_baseFolder;
    QString m_dateFormat;
    std::unique_ptr<SerialExecutor> m_executor; // last: joined first, while the rest is alive
};

} // namespace quil
