/*
 * Finds the thumbnail beside a movie, or the movie beside a thumbnail, by deriving the other name
 * and looking it up without regard to case. Folders with a matching name don't count.
 */
#include "QuilRQ7Upload/RQ7ThumbnailSibling.h"

#include "QuilRQ7Upload/RQ7Naming.h"

#include <QuilPlatform/FileSystem.h>

#include <QFileInfo>

namespace quil {

// The order is the preference: find() returns the .jpg when both exist.
QStringList RQ7ThumbnailSibling::candidateNames(const QString &movieName)
{
    return {movieName + QStringLiteral(".jpg"), movieName + QStringLiteral(".jpeg")};
}

std::optional<QString> RQ7ThumbnailSibling::find(const QString &folder, const QString &movieName)
{
    for (const QString &name : candidateNames(movieName)) {
        // A folder of that name is no thumbnail.
        if (auto path = FileSystem::findIgnoringCase(folder, name); path && !QFileInfo(*path).isDir())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> RQ7ThumbnailSibling::findMovie(const QString &folder, const QString &thumbnailName)
{
    auto path = FileSystem::findIgnoringCase(folder, RQ7Naming::movieNameForThumbnail(thumbnailName));
    if (path && QFileInfo(*path).isDir())
        return std::nullopt;
    // An empty result passes through here, so a missing movie also gives no value.
    return path;
}

} // namespace quil
