#include "QuilVideoCore/LocalFolderLibrary.h"

#include "QuilVideoCore/DailyFolderManager.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dirent.h>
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
// Most lie under their exact name; the folder is listed at most once, for all
// the others together, however many movies miss theirs. The movies of one
// listing lie in one folder.
QList<std::optional<QString>> thumbnailsOf(const QStringList &movies)
{
    QList<std::optional<QString>> found(movies.size());
    QHash<QString, QList<qsizetype>> missing; // name key -> the movies wanting it
    QString folder;
    for (qsizetype i = 0; i < movies.size(); ++i) {
        const QFileInfo movie(movies[i]);
        const QString name = QuilVideoNaming::thumbnailName(movie.fileName());
        const QString exact = movie.path() + u'/' + name;
        if (exists(exact))
            found[i] = exact;
        else if (FileSystem::isSafeChildName(name))
            missing[FileSystem::nameKey(QStringView(name))].append(i);
        folder = movie.path();
    }
    if (missing.isEmpty())
        return found;
    // A thumbnail's name ends in ".jpg"; no other plain ASCII name can be the same as one.
    QHash<QString, QString> best;
    // Names only: readdir, as QDir's listing looks at every entry's type.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    while (const dirent *item = ::readdir(dir)) {
        const QString entry = QFile::decodeName(item->d_name);
        if (entry == QLatin1String(".") || entry == QLatin1String(".."))
            continue;
        if (FileSystem::isPlainAscii(entry) && !entry.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            continue;
        const QString key = FileSystem::nameKey(QStringView(entry));
        if (!missing.contains(key))
            continue;
        auto kept = best.find(key);
        if (kept == best.end())
            best.insert(key, entry);
        else if (entry < *kept)
            *kept = entry;
    }
    ::closedir(dir);
    for (auto it = best.cbegin(); it != best.cend(); ++it) {
        for (const qsizetype i : missing.value(it.key()))
            found[i] = folder + u'/' + it.value();
    }
    return found;
}

QList<BrowseClip> makeClips(const QString &customerID, const QStringList &movies)
{
    QList<BrowseClip> clips;
    clips.reserve(movies.size());
    const QList<std::optional<QString>> thumbnails = thumbnailsOf(movies);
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
    const QStringList movies = co_await manager->movies(customerID, date);
    // Named before the co_await (README, Conventions: temporaries in co_await).
    auto build = [customerID, movies] { return makeClips(customerID, movies); };
    co_return co_await runInBackground(std::move(build));
}

QCoro::Task<QString> LocalFolderLibrary::playbackURL(BrowseClip clip)
{
    co_return clip.url;
}

} // namespace quil
