/*
 * Answers what kind of image a file or byte array holds, and decodes it whole, as a thumbnail or
 * for its size. Types come from the shared MIME database and pixels from QImageReader, so a type
 * can be known for an image that Qt cannot decode. Failures come back as nullopt or false.
 */
#include "QuilCore/ImageFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace quil {

namespace {

// Camera raw types are all kinds of the dcraw type in the shared MIME database.
bool isRaw(const QMimeType &type)
{
    return type.inherits(QStringLiteral("image/x-dcraw"));
}

bool isImageType(const QMimeType &type)
{
    if (type.name().startsWith(u"image/"))
        return true;
    // Some image formats have a name outside image/ but descend from a type inside it, so the
    // ancestors are checked too.
    const QStringList parents = type.allAncestors();
    return std::any_of(parents.begin(), parents.end(), [](const QString &name) { return name.startsWith(u"image/"); });
}

std::optional<QImage> thumbnail(QImageReader &reader, std::optional<int> maxPixelSize)
{
    // Must be set before read(): it applies the orientation stored in the file, so a photo taken
    // upright comes out upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Only shrinks, never enlarges. The limit applies to the longer side: 6000x4000 with a limit
    // of 1200 becomes 1200x800. No limit, zero or a negative one keeps the full size.
    if (maxPixelSize && *maxPixelSize > 0 && std::max(image.width(), image.height()) > *maxPixelSize)
        image = image.scaled(*maxPixelSize, *maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

// Gives the type of whatever the file is, not just of images; isImage and isRawImage do the
// narrowing.
std::optional<QMimeType> ImageFile::imageContentType(const QString &path)
{
    const QMimeDatabase database;
    QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchDefault);
    // The default type, application/octet-stream, means no match was found, so the name's
    // extension is tried alone.
    if (!type.isValid() || type.isDefault())
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

bool ImageFile::isRawImage(const QString &path)
{
    const auto type = imageContentType(path);
    return type && isRaw(*type);
}

bool ImageFile::isImage(const QString &path)
{
    const auto type = imageContentType(path);
    return type && (isImageType(*type) || isRaw(*type));
}

std::optional<QImage> ImageFile::firstImage(const QString &path)
{
    QImageReader reader(path);
    // Gives the pixels as stored, without the rotation that imageThumbnail applies.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> ImageFile::imageThumbnail(const QString &path, std::optional<int> maxPixelSize)
{
    QImageReader reader(path);
    return thumbnail(reader, maxPixelSize);
}

// Asks for the size without decoding the pixels; a format that cannot report it gives nullopt. The
// size is the stored one, so for a photo turned by 90 degrees width and height are swapped
// compared with its thumbnail.
std::optional<QSizeF> ImageFile::imagePixelSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return QSizeF(size);
}

std::optional<QImage> ImageFile::imageThumbnail(const QByteArray &data, std::optional<int> maxPixelSize)
{
    QBuffer buffer;
    // The data goes in before open(), because QBuffer refuses setData while open. The buffer must
    // also outlive the reader that points to it.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return thumbnail(reader, maxPixelSize);
}

std::optional<QMimeType> ImageFile::imageContentType(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Unlike the path version, this requires that Qt can decode the bytes; other data gives
    // nullopt even if its type is known.
    if (!reader.canRead())
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForData(data);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

// Asks the MIME database directly rather than imageContentType, so raw data is recognised even
// when Qt has no decoder for it.
bool ImageFile::isRawImage(const QByteArray &data)
{
    const QMimeType type = QMimeDatabase().mimeTypeForData(data);
    return type.isValid() && isRaw(type);
}

} // namespace quil
