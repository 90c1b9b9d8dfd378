#pragma once

#include <QByteArray>
#include <QImage>
#include <QMimeType>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quil {

// What an image file, or image data in memory, is and holds: its content type,
// whether it is a camera raw image, its first picture, thumbnails turned
// upright and its stored pixel size. Every failure gives no value. Stateless;
// any thread.
class ImageFile {
public:
    ImageFile() = delete;

    // From the file's content, falling back to its extension.
    static std::optional<QMimeType> imageContentType(const QString &path);
    static bool isRawImage(const QString &path);
    // An image type, or failing that a raw image type.
    static bool isImage(const QString &path);
    // The first picture as stored (no orientation applied).
    static std::optional<QImage> firstImage(const QString &path);
    // The first picture turned upright by its orientation and, when a largest
    // side is given, shrunk to it (never enlarged).
    static std::optional<QImage> imageThumbnail(const QString &path, std::optional<int> maxPixelSize = std::nullopt);
    // The stored pixel width and height of the first picture.
    static std::optional<QSizeF> imagePixelSize(const QString &path);

    static std::optional<QImage> imageThumbnail(const QByteArray &data, std::optional<int> maxPixelSize = std::nullopt);
    // The type of image data a reader recognises; none for data that is no image.
    static std::optional<QMimeType> imageContentType(const QByteArray &data);
    static bool isRawImage(const QByteArray &data);
};

} // namespace quil
