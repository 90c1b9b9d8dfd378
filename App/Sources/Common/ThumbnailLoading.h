#pragma once

#include "Common/EntryKind.h"

#include <QuilPlatform/CancelToken.h>

#include <QImage>
#include <QString>

namespace quil {

// The small pictures of the folder browser, at most kThumbnailMaxPixels on
// their longer side. Each call blocks on the disk or a decoder: call them off
// the main thread. A file that yields no picture gives a null image.

constexpr int kThumbnailMaxPixels = 480;

// The cover written beside a finished movie: its full file name followed by ".jpg".
QString thumbnailCoverPath(const QString &moviePath);
// A reduced copy of an image file, turned upright by its orientation tag.
QImage imageThumbnail(const QString &path);
// The movie's frame at half a second, upright as a player shows it.
QImage movieFrameThumbnail(const QString &path, const CancelToken &token);
// A movie's cover when it has a readable one; null when it has none.
QImage movieCoverThumbnail(const QString &moviePath);
// A movie's cover, else its frame; an image's reduced copy; null for the rest.
QImage loadThumbnail(const QString &path, EntryKind kind, const CancelToken &token);

} // namespace quil
