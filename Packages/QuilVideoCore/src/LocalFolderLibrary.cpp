#include "QuilVideoCore/LocalFolderLibrary.h"

#include "QuilVideoCore/DailyFolderManager.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>

#include <QFileInfo>

namespace quil {

namespace {

QList<BrowseClip> makeClips(const QString &customerID, const QStringList &movies)
{
    QList<BrowseClip> clips;
    clips.reserve(movies.size());
    for (const QString &path : movies) {
        const QFileInfo movie(path);
        BrowseClip clip{path, customerID, path, std::nullopt, std::nullopt};
        // Found ignoring case, as the folder's original file system matched names.
        clip.thumbnailURL = FileSystem::findIgnoringCase(movie.path(), QuilVideoNaming::thumbnailName(movie.fileName()));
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
