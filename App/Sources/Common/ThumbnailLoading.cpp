/*
 * Makes the reduced pictures, choosing the source by the kind of entry. For a movie loadThumbnail
 * tries the cover beside it first and decodes a frame only when that gives nothing; covers and
 * image files share imageThumbnail.
 */
#include "Common/ThumbnailLoading.h"

#include <QuilPlatform/ImageGenerator.h>
#include <QuilPlatform/MediaTime.h>

#include <QFileInfo>
#include <QImageReader>

#include <exception>

namespace quil {

QString thumbnailCoverPath(const QString &moviePath)
{
    return moviePath + QStringLiteral(".jpg");
}

QImage imageThumbnail(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A stored 4000 x 3000 becomes 480 x 360. A very long strip such as 10000 x 10 would round to
    // a height of 0, so each side is kept at 1 or more.
    const QSize bound(kThumbnailMaxPixels, kThumbnailMaxPixels);
    // Decoders that can (JPEG) then decode at a fraction of the full size.
    if (stored.isValid() && (stored.width() > bound.width() || stored.height() > bound.height()))
        reader.setScaledSize(stored.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Still needed when the reader could not tell the size before decoding.
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage movieFrameThumbnail(const QString &path, const CancelToken &token)
{
    try {
        ImageGenerator generator(path, ImageGenerator::Orientation::Upright);
        generator.setMaximumSize(QSize(kThumbnailMaxPixels, kThumbnailMaxPixels));
        // 300 units of 1/600 second make half a second.
        return generator.image(MediaTime(300, 600), token);
    } catch (const std::exception &) {
        // An unreadable movie, or one cancelled, simply has no picture.
        return {};
    }
}

QImage movieCoverThumbnail(const QString &moviePath)
{
    const QString cover = thumbnailCoverPath(moviePath);
    return QFileInfo::exists(cover) ? imageThumbnail(cover) : QImage();
}

QImage loadThumbnail(const QString &path, EntryKind kind, const CancelToken &token)
{
    switch (kind) {
    case EntryKind::Movie: {
        QImage cover = movieCoverThumbnail(path);
        // A cover that exists but cannot be decoded is null too, so it also leads to the frame.
        return cover.isNull() ? movieFrameThumbnail(path, token) : cover;
    }
    case EntryKind::Image:
        return imageThumbnail(path);
    case EntryKind::Folder:
    case EntryKind::Other:
        return {};
    }
    return {};
}

} // namespace quil
