#include "QuilVideoCore/AtomicPairCopier.h"

#include "LocalFiles.h"
#include "QuilVideoCore/ExifPlistEmbedder.h"
#include "QuilVideoCore/QuilVideoNaming.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quil {

namespace {

using CopyError = AtomicPairCopier::CopyError;

constexpr double kInfoImageQuality = 0.9;

// ".A_m001.mp4.part": a name FileSystem::removeStaleTemporaries() recognises,
// as are the temporaries of FileSystem::copy() beside it.
QString hiddenPart(const QString &name)
{
    return QLatin1Char('.') + name + QStringLiteral(".part");
}

// Copies and flushes `source` to `destination`, then checks both sizes.
void verifiedCopy(const QString &source, const QString &destination)
{
    QFile::remove(destination);
    FileSystem::copy(source, destination, FileSystem::Overwrite::Refuse);
    const QFileInfo from(source);
    const QFileInfo to(destination);
    if (!from.exists())
        throw PlatformError(QStringLiteral("POSIX"), ENOENT, QStringLiteral("stat ") + source);
    if (!to.exists())
        throw PlatformError(QStringLiteral("POSIX"), ENOENT, QStringLiteral("stat ") + destination);
    if (from.size() != to.size())
        throw CopyError(CopyError::Kind::SizeMismatch, from.fileName());
}

QString describe(CopyError::Kind kind, const QString &payload)
{
    switch (kind) {
    case CopyError::Kind::FolderMissing:
        return QStringLiteral("Folder not found: ") + payload;
    case CopyError::Kind::AlreadyExists:
        return payload + QStringLiteral(" already exists in the upload folder — not replaced");
    case CopyError::Kind::SizeMismatch:
        return payload + QStringLiteral(" copied short (size mismatch)");
    }
    return {};
}

} // namespace

AtomicPairCopier::CopyError::CopyError(Kind kind, QString payload)
    : m_kind(kind), m_payload(std::move(payload)), m_description(describe(m_kind, m_payload))
{
    m_text = m_description.toStdString();
}

QString AtomicPairCopier::copy(const QString &movie, const std::optional<QString> &thumbnail, const QString &folder,
                               const std::optional<UploadInfo> &info, Overwrite overwrite, Clock &clock)
{
    if (!QFileInfo(folder).isDir())
        throw CopyError(CopyError::Kind::FolderMissing, folder);

    const QString name = QFileInfo(movie).fileName();
    const QString thumbnailName = QuilVideoNaming::thumbnailName(name);
    const QString movieDestination = FileSystem::childPath(folder, name);
    const QString thumbnailDestination = FileSystem::childPath(folder, thumbnailName);

    if (overwrite == Overwrite::Refuse) {
        // Ignoring case, as the watching programs' file system compared names.
        if (const auto inTheWay = FileSystem::findIgnoringCase(folder, thumbnailName))
            throw CopyError(CopyError::Kind::AlreadyExists, QFileInfo(*inTheWay).fileName());
        if (const auto inTheWay = FileSystem::findIgnoringCase(folder, name))
            throw CopyError(CopyError::Kind::AlreadyExists, QFileInfo(*inTheWay).fileName());
    }

    // What a copy killed part-way left; the watching program ignores hidden
    // names, but they would fill the folder.
    FileSystem::removeStaleTemporaries(folder, FileSystem::isTemporaryName, clock);

    const QString temporaryMovie = FileSystem::childPath(folder, hiddenPart(name));
    const QString temporaryThumbnail = FileSystem::childPath(folder, hiddenPart(thumbnailName));
    // The movie being replaced, kept under a second name until the new pair has landed.
    const QString previousMovie = FileSystem::childPath(folder, hiddenPart(name + QStringLiteral(".previous")));
    bool moviePlaced = false;
    bool previousKept = false;
    try {
        verifiedCopy(movie, temporaryMovie);
        if (thumbnail) {
            if (info) {
                QFile::remove(temporaryThumbnail);
                ExifPlistEmbedder::write(info->plist(), *thumbnail, temporaryThumbnail, infoImageMaxPixelSize,
                                         ExifPlistEmbedder::ImageSize::Thumbnail, kInfoImageQuality);
                localfiles::flushToDisk(temporaryThumbnail);
            } else {
                verifiedCopy(*thumbnail, temporaryThumbnail);
            }
        }

        if (overwrite == Overwrite::Replace) {
            // Rename over the old files instead of deleting them first, so the
            // old pair survives anything that fails before the new one lands.
            QFile::remove(previousMovie);
            previousKept = localfiles::exists(movieDestination) && localfiles::hardLink(movieDestination, previousMovie);
            FileSystem::rename(temporaryMovie, movieDestination, FileSystem::Overwrite::Replace);
            moviePlaced = true;
            if (thumbnail)
                FileSystem::rename(temporaryThumbnail, thumbnailDestination, FileSystem::Overwrite::Replace);
            else
                QFile::remove(thumbnailDestination); // an old thumbnail must not stay beside a new movie
            if (previousKept)
                QFile::remove(previousMovie);
        } else {
            FileSystem::rename(temporaryMovie, movieDestination, FileSystem::Overwrite::Refuse);
            moviePlaced = true;
            if (thumbnail)
                FileSystem::rename(temporaryThumbnail, thumbnailDestination, FileSystem::Overwrite::Refuse);
        }
    } catch (...) {
        QFile::remove(temporaryMovie);
        QFile::remove(temporaryThumbnail);
        if (moviePlaced && previousKept) {
            try {
                FileSystem::rename(previousMovie, movieDestination, FileSystem::Overwrite::Replace);
            } catch (const PlatformError &) {
                QFile::remove(movieDestination);
            }
        } else if (moviePlaced) {
            QFile::remove(movieDestination);
        }
        if (previousKept)
            QFile::remove(previousMovie);
        throw;
    }

    try {
        FileSystem::syncFolder(folder);
    } catch (const PlatformError &) {
        // The pair is in place; only the renames' durability across a power cut is in doubt.
    }
    return movieDestination;
}

} // namespace quil
