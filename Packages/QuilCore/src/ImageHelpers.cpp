/*
 * Decodes images from bytes or files, encodes them as JPEG or PNG, and works out placements and
 * scaled copies. Both loading routes end in one reader helper and both encoders in one writer
 * helper, so orientation and failure handling are the same on each route. Failure comes back as an
 * empty optional, a null image or an empty rectangle.
 */
#include "QuilCore/ImageHelpers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace quil {

namespace {

std::optional<QImage> readImage(QImageReader &reader)
{
    // Has to be set before read(), which then applies the rotation or mirroring stored in the
    // file's metadata to the pixels.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> encoded(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality, as pngData passes, keeps the writer's default.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QImage> ImageHelpers::orientedImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readImage(reader);
}

QSizeF ImageHelpers::pixelSize(const QImage &image)
{
    return QSizeF(image.width(), image.height());
}

std::optional<QImage> ImageHelpers::loadImage(const QString &path)
{
    QImageReader reader(path);
    return readImage(reader);
}

std::optional<QImage> ImageHelpers::imageAtPath(const QString &path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && (path[start] == u' ' || path[start] == u'\t'))
        ++start;
    // Stopping at start lets a path of blanks alone shrink to an empty string, which is rejected
    // below.
    while (end > start && (path[end - 1] == u' ' || path[end - 1] == u'\t'))
        --end;
    const QString trimmed = path.mid(start, end - start);
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isFile())
        return std::nullopt;
    return loadImage(trimmed);
}

QRectF ImageHelpers::aspectFillRect(QSizeF imageSize, QSizeF targetSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // A side of zero would scale by infinity: there is nothing to place.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    // The larger ratio makes the image cover the target: 400x200 into 100x100 gives ratios 0.25
    // and 0.5, so the result is 200x100 at x -50, y 0.
    const double scale = std::max(targetSize.width() / w, targetSize.height() / h);
    if (!std::isfinite(scale))
        return {};
    return QRectF((targetSize.width() - w * scale) * 0.5, (targetSize.height() - h * scale) * 0.5, w * scale, h * scale);
}

std::optional<QByteArray> ImageHelpers::jpegData(const QImage &image, double quality)
{
    // 0.85 becomes 85 and 1.7 is clamped to 100; NaN or infinity also gives 100.
    const int percent = std::isfinite(quality) ? int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)) : 100;
    return encoded(image, "jpeg", percent);
}

std::optional<QByteArray> ImageHelpers::pngData(const QImage &image)
{
    return encoded(image, "png", -1);
}

QImage ImageHelpers::resized(const QImage &image, double maxDimension)
{
    const double longest = std::max(image.width(), image.height());
    if (image.isNull() || !(longest > 0) || !(maxDimension > 0) || !std::isfinite(maxDimension))
        return {};
    // Smaller images are enlarged too: with a limit of 100, both 400x200 and 50x25 become 100x50.
    const double scale = maxDimension / longest;
    // At least one pixel per side: 1000x2 scaled to 100 would otherwise round to a height of 0.
    const QSize size(std::max(1, int(std::lround(image.width() * scale))),
                     std::max(1, int(std::lround(image.height() * scale))));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Copies the source pixels, alpha included, instead of blending them over the fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image, QRectF(image.rect()));
    painter.end();
    return out;
}

} // namespace quil
