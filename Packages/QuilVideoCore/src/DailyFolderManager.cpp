/*
 * Maps dates to day folders under the masters folder, and finds a customer's movies and the next
 * free movie name in them. The public calls hand their work to one serial executor, which keeps
 * the ICU formatter and the folder listings off the caller and runs them one at a time. A date is
 * formatted into a folder name, checked by dayFolderPath() and joined to the base folder; the
 * overloads that take a folder name skip the formatting but not the check. Path lookups throw
 * NamingError for an unsafe name, while listings and counts answer with nothing.
 */
#include "QuilVideoCore/DailyFolderManager.h"

#include "IcuDateFormat.h"
#include "LocalFiles.h"
#include "MovieListing.h"
#include "QuilVideoCore/NamingError.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SerialExecutor.h>

#include <QDir>
#include <QSet>


namespace quil {

struct DailyFolderManager::Impl {
    // Used only on the executor: ICU formatters are not thread-safe.
    IcuDateFormat calendarFormatter;
};

namespace {

QString dayFolderPath(const QString &base, const QString &name)
{
    // A user-typed pattern may produce "/" or ".."; a day folder is one child of the masters folder.
    if (!DailyFolderManager::isDayFolderName(name))
        throw NamingError(NamingError::Kind::UnsafeFolderName, name);
    return FileSystem::childPath(base, name);
}

} // namespace

bool DailyFolderManager::isDayFolderName(const QString &name)
{
    // Refusing a leading dot keeps out hidden names and also "." and "..".
    return !name.startsWith(QLatin1Char('.')) && FileSystem::isSafeChildName(name);
}

namespace {

// Returns the path for a customer's next movie and creates the day folder if needed. The movie
// itself is not created and its number is not reserved, so asking again before the file exists
// gives the same path.
QString nextMovie(const QString &folder, const QString &customerID, const QString &extension,
                  DailyFolderManager::Overwrite overwrite)
{
    // Checked before createFolder(), so a refused ID leaves no new folder behind.
    if (!QuilVideoNaming::isSafeCustomerID(customerID))
        throw NamingError(NamingError::Kind::UnsafeCustomerID, customerID);
    FileSystem::createFolder(folder);
    if (overwrite == DailyFolderManager::Overwrite::FirstTake) {
        // The movie to replace may be spelt in other letter case; replacing means
        // writing over it, not placing a second take 1 beside it.
        const QString first = QuilVideoNaming::movieFileName(customerID, 1, extension);
        // Returns the path as it is spelt on disk, so that writing to it replaces that very file.
        if (const auto existing = FileSystem::findIgnoringCase(folder, first))
            return *existing;
        return FileSystem::childPath(folder, first);
    }
    // Names as the photo system's original file system saw them: a1234_m001.mp4
    // takes the place of A1234_m001.mp4, in either Unicode normal form.
    const QString prefix = QuilVideoNaming::movieFileNamePrefix(customerID);
    // Read once before the loop, so each take number already used costs a set lookup instead of a
    // disk access.
    const QSet<QString> taken = entryKeysThatMayBegin(folder, prefix);
    // A plain ASCII name's key is its pieces' keys joined, so a customer's
    // thousands of takes are keyed in one buffer; other names are keyed whole.
    const QString suffix = QLatin1Char('.') + extension;
    const bool plain = FileSystem::isPlainAscii(prefix) && FileSystem::isPlainAscii(suffix);
    const QString prefixKey = FileSystem::nameKey(prefix);
    const QString suffixKey = FileSystem::nameKey(suffix);
    QString key;
    // The lowest free number wins, so gaps are filled: with takes 1 and 3 present, the loop skips
    // 1 and returns take 2.
    for (qint64 take = 1;; ++take) {
        if (plain) {
            // resize(0) keeps the buffer's memory for the next round, which clear() would give up.
            key.resize(0);
            key += prefixKey;
            // Must write the number just as movieFileName() does, or the key would not match the
            // listed name of the same take.
            QuilVideoNaming::appendTakeNumber(key, take);
            key += suffixKey;
        } else {
            key = FileSystem::nameKey(QuilVideoNaming::movieFileName(customerID, take, extension));
        }
        // The listing first: only a name it does not hold is looked up on disk.
        if (taken.contains(key))
            continue;
        const QString candidate =
            FileSystem::childPath(folder, QuilVideoNaming::movieFileName(customerID, take, extension));
        // Catches a file that appeared after the listing was read; the loop then goes on to the
        // next number.
        if (!localfiles::exists(candidate))
            return candidate;
    }
}

} // namespace

// Throws NamingError if ICU rejects the pattern. The formatter reads dateFormat before it is moved
// into m_dateFormat, which holds only while m_impl is declared ahead of m_dateFormat in the class.
DailyFolderManager::DailyFolderManager(QString baseFolder, QString dateFormat)
    : m_impl(std::make_unique<Impl>(Impl{IcuDateFormat(dateFormat)})),
      m_baseFolder(std::move(baseFolder)),
      m_dateFormat(std::move(dateFormat)),
      m_executor(std::make_unique<SerialExecutor>(QStringLiteral("quil.dayfolders")))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
DailyFolderManager::~DailyFolderManager() = default;

QCoro::Task<QString> DailyFolderManager::dayName(QDateTime date)
{
    auto job = [this, date] { return m_impl->calendarFormatter.format(date); };
    co_return co_await m_executor->run(std::move(job));
}

// Only works out the path; ensureDayFolder() is the call that also creates the folder.
QCoro::Task<QString> DailyFolderManager::dayFolderURL(QDateTime date)
{
    auto job = [this, date] { return dayFolderPath(m_baseFolder, m_impl->calendarFormatter.format(date)); };
    co_return co_await m_executor->run(std::move(job));
}

QCoro::Task<QString> DailyFolderManager::ensureDayFolder(QDateTime date)
{
    auto job = [this, date] {
        const QString folder = dayFolderPath(m_baseFolder, m_impl->calendarFormatter.format(date));
        FileSystem::createFolder(folder);
        return folder;
    };
    co_return co_await m_executor->run(std::move(job));
}

// Uses the shared formatter, so call it only from a job on m_executor. `thumbnails` may be null
// when the caller wants the movies alone, as movies() does.
QStringList DailyFolderManager::listDay(const QString &customerID, const QDateTime &date, QStringList *thumbnails) const
{
    QString folder;
    try {
        folder = dayFolderPath(m_baseFolder, m_impl->calendarFormatter.format(date));
    } catch (const NamingError &) {
        return {}; // a folder that cannot exist cannot be listed
    }
    return listCustomerMovies(customerID, folder, thumbnails);
}

QCoro::Task<QStringList> DailyFolderManager::movies(QString customerID, QDateTime date)
{
    auto job = [this, customerID, date] { return listDay(customerID, date, nullptr); };
    co_return co_await m_executor->run(std::move(job));
}

QCoro::Task<DailyFolderManager::MoviesAndThumbnails> DailyFolderManager::moviesAndThumbnails(QString customerID,
                                                                                          QDateTime date)
{
    auto job = [this, customerID, date] {
        MoviesAndThumbnails found;
        // One call fills both lists, so movies and thumbnail candidates come from the same job.
        found.movies = listDay(customerID, date, &found.thumbnailCandidates);
        return found;
    };
    co_return co_await m_executor->run(std::move(job));
}

QCoro::Task<int> DailyFolderManager::movieCount(QString customerID, QDateTime date)
{
    // Needs no job of its own, since movies() already runs on the executor.
    const QStringList found = co_await movies(customerID, date);
    co_return int(found.size());
}

QCoro::Task<QString> DailyFolderManager::nextMovieURL(QString customerID, QString extension, Overwrite overwrite,
                                                      QDateTime date)
{
    auto job = [this, customerID, extension, overwrite, date] {
        const QString folder = dayFolderPath(m_baseFolder, m_impl->calendarFormatter.format(date));
        return nextMovie(folder, customerID, extension, overwrite);
    };
    co_return co_await m_executor->run(std::move(job));
}

QCoro::Task<QString> DailyFolderManager::folderURL(QString dayFolderName)
{
    auto job = [this, dayFolderName] { return dayFolderPath(m_baseFolder, dayFolderName); };
    co_return co_await m_executor->run(std::move(job));
}

// Counts by folder name. An unsafe name gives 0 here, whereas nextMovieURL() with the same name
// throws.
QCoro::Task<int> DailyFolderManager::movieCount(QString customerID, QString dayFolderName)
{
    auto job = [this, customerID, dayFolderName] {
        QString folder;
        try {
            folder = dayFolderPath(m_baseFolder, dayFolderName);
        } catch (const NamingError &) {
            return 0;
        }
        return int(listCustomerMovies(customerID, folder).size());
    };
    co_return co_await m_executor->run(std::move(job));
}

QCoro::Task<QString> DailyFolderManager::nextMovieURL(QString customerID, QString extension, Overwrite overwrite,
                                                      QString dayFolderName)
{
    auto job = [this, customerID, extension, overwrite, dayFolderName] {
        return nextMovie(dayFolderPath(m_baseFolder, dayFolderName), customerID, extension, overwrite);
    };
    co_return co_await m_executor->run(std::move(job));
}

// `folder` is a complete path, not a day name, so neither the base folder nor the formatter is
// involved.
QCoro::Task<QStringList> DailyFolderManager::movies(QString customerID, QString folder)
{
    auto job = [customerID, folder] { return listCustomerMovies(customerID, folder); };
    co_return co_await m_executor->run(std::move(job));
}

} // namespace quil
