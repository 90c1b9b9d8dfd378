#include "QuilVideoCore/LocalFolderLibrary.h"

#include "QuilVideoCore/DailyFolderManager.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace quil {

namespace {

bool exists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The thumbnail beside each movie, found ignoring case as the folder's
// original file system matched names (as FileSystem::findIgnoringCase, whose
// pick among several candidates, the first in code-point order, this keeps).
// Most lie under their exact name; the others are looked for among the
// candidates the movies' listing gave, so the folder is not read again.
QList<std::optional<QString>> thumbnailsOf(const QStringList &movies, const QStringList &candidates)
{
    QList<std::optional<QString>> found(movies.size());
    QHash<QString, QList<qsizetype>> missing; // name key -> the movies wanting it
    for (qsizetype i = 0; i < movies.size(); ++i) {
        const QFileInfo movie(movies[i]);
        const QString name = QuilVideoNaming::thumbnailName(movie.fileName());
        const QString exact = movie.path() + u'/' + name;
        if (exists(exact))
            found[i] = exact;
        else if (FileSystem::isSafeChildName(name))
            missing[FileSystem::nameKey(QStringView(name))].append(i);
    }
    if (missing.isEmpty())
        return found;
    // The candidates lie in the movies' folder: their paths order as their names.
    QHash<QString, QString> best; // name key -> the path kept
    for (const QString &candidate : candidates) {
        const QString key = FileSystem::nameKey(QStringView(candidate).mid(candidate.lastIndexOf(u'/') + 1));
        if (!missing.contains(key))
            continue;
        auto kept = best.find(key);
        if (kept == best.end())
            best.insert(key, candidate);
        else if (candidate < *kept)
            *kept = candidate;
    }
    for (auto it = best.cbegin(); it != best.cend(); ++it) {
        for (const qsizetype i : missing.value(it.key()))
            found[i] = it.value();
    }
    return found;
}

QList<BrowseClip> makeClips(const QString &customerID, const QStringList &movies, const QStringList &candidates)
{
    QList<BrowseClip> clips;
    clips.reserve(movies.size());
    const QList<std::optional<QString>> thumbnails = thumbnailsOf(movies, candidates);
    for (qsizetype i = 0; i < movies.size(); ++i) {
        const QString &path = movies[i];
        const QFileInfo movie(path);
        BrowseClip clip{path, customerID, path, thumbnails[i], std::nullopt};
        const QDateTime modified = movie.lastModified();
        if (modified.isValid())
            clip.capturedAt = modified;
        clips.append(std::move(clip));
    }
    return clips;
}

} // namespace

LocalFolderLibrary::LocalFolderLibrary(const QString &mastersFolder, const QString &dateFormat)
    : m_manager(std::make_shared<DailyFolderManager>(mastersFolder, dateFormat))
{
}

LocalFolderLibrary::LocalFolderLibrary(std::shared_ptr<DailyFolderManager> manager) : m_manager(std::move(manager)) {}

QCoro::Task<QList<BrowseClip>> LocalFolderLibrary::clips(QString customerID, QDateTime date)
{
    // Keep the manager alive across the awaits even if this library goes away.
    const auto manager = m_manager;
    DailyFolderManager::MoviesAndThumbnails listed = co_await manager->moviesAndThumbnails(customerID, date);
    // Named before the co_await (README, Conventions: temporaries in co_await).
    auto build = [customerID, listed = std::move(listed)] {
        return makeClips(customerID, listed.movies, listed.thumbnailCandidates);
    };
    co_return co_await runInBackground(std::move(build));
}

QCoro::Task<QString> LocalFolderLibrary::playbackURL(BrowseClip clip)
{
    co_return clip.url;
}

} // namespace quil
