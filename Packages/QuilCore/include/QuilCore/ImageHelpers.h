#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quil {

// Small conversions the photo system needs everywhere: a photo from bytes the
// right way up, encoding, shrinking to a longest side and the rectangle that
// fills a frame. Failures give no value instead of an error; an image of zero
// size gives an empty result, never an infinite or undefined size. Stateless;
// any thread.
class ImageHelpers {
public:
    ImageHelpers() = delete;

    // The image with its EXIF orientation applied; none for bytes that are no image.
    static std::optional<QImage> orientedImage(const QByteArray &bytes);
    // Width and height in pixels.
    static QSizeF pixelSize(const QImage &image);
    static std::optional<QImage> loadImage(const QString &path);
    // The image at `path` with blanks and tabs trimmed from both ends; none for
    // an empty path, a missing file or one that is no image.
    static std::optional<QImage> imageAtPath(const QString &path);
    // The rectangle, centred in `targetSize`, in which the image covers the
    // whole target, overflowing on at most one axis; empty for a zero-size image.
    static QRectF aspectFillRect(QSizeF imageSize, QSizeF targetSize);
    // `quality` from 0 to 1.
    static std::optional<QByteArray> jpegData(const QImage &image, double quality = 1.0);
    static std::optional<QByteArray> pngData(const QImage &image);
    // Scaled so that its longer side is `maxDimension` (smaller images grow);
    // a null image for a zero-size image or a side that is not positive.
    static QImage resized(const QImage &image, double maxDimension);
};

} // namespace quil
