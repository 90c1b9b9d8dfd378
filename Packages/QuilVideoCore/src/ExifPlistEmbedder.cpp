#include "QuilVideoCore/ExifPlistEmbedder.h"

#include "QuilVideoCore/ExifPlistError.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace quil {

namespace {

const char *kUserComment = "Exif.Photo.UserComment";

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Engines never log: Exiv2 would otherwise print warnings about odd files.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Its XMP toolkit must be set up once before threads use it.
        Exiv2::XmpParser::initialize();
    });
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

Exiv2::ExifData sourceExif(const QString &source)
{
    try {
        auto image = Exiv2::ImageFactory::open(nativePath(source));
        image->readMetadata();
        return image->exifData();
    } catch (const std::exception &) {
        return {}; // an image without readable metadata has none to carry
    }
}

QString commentBody(const QString &xml)
{
    // Kept in ASCII: a character beyond it becomes an XML character reference,
    // which every property-list reader decodes. Exiv2's "Unicode" charset goes
    // through UCS-2, which cannot hold characters beyond the basic plane; it then
    // stores the UTF-8 bytes unconverted, and the record cannot be read back.
    QString ascii;
    ascii.reserve(xml.size());
    for (const char32_t c : xml.toUcs4()) {
        if (c < 0x80)
            ascii += QChar(char16_t(c));
        else
            ascii += QStringLiteral("&#x") + QString::number(uint(c), 16).toUpper() + QLatin1Char(';');
    }
    return ascii;
}

// A source may carry the user comment with a type of its own (an editor's
// ASCII, a camera's numbers). Text assigned to such a tag keeps that type:
// Exiv2 fails to parse it, silently keeps the old value, and the record would
// be lost. So the tag is replaced by a comment value, whatever it was.
void setUserComment(Exiv2::ExifData &exif, const std::string &body)
{
    const Exiv2::ExifKey key(kUserComment);
    for (auto it = exif.findKey(key); it != exif.end(); it = exif.findKey(key))
        exif.erase(it);
    Exiv2::CommentValue comment;
    if (comment.read("charset=Ascii " + body) != 0)
        throw ExifPlistError(ExifPlistError::Kind::WriteFailed);
    exif.add(key, &comment);
}

// The user comment's text without its charset and trailing NULs; none without one.
std::optional<std::string> userComment(const Exiv2::ExifData &exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey(kUserComment));
    if (it == exif.end())
        return std::nullopt;
    const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&it->value());
    std::string text = comment ? comment->comment() : it->toString();
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace

const char *ExifPlistError::what() const noexcept
{
    switch (m_kind) {
    case Kind::UnreadableImage:
        return "unreadableImage";
    case Kind::PlistSerializationFailed:
        return "plistSerializationFailed";
    case Kind::WriteFailed:
        return "writeFailed";
    }
    return "";
}

void ExifPlistEmbedder::write(const QVariantMap &plist, const QString &source, const QString &destination,
                              int largestPixelSize, ImageSize size, double quality)
{
    prepareExiv2();
    QString xml;
    try {
        xml = QString::fromUtf8(PropertyList::toData(plist, PropertyList::Format::Xml));
    } catch (const PlatformError &) {
        throw ExifPlistError(ExifPlistError::Kind::PlistSerializationFailed);
    }

    QImageReader reader(source);
    reader.setAutoTransform(size == ImageSize::Thumbnail);
    QImage image = reader.read();
    if (image.isNull())
        throw ExifPlistError(ExifPlistError::Kind::UnreadableImage);
    if (size == ImageSize::Thumbnail && std::max(image.width(), image.height()) > largestPixelSize)
        image = image.scaled(largestPixelSize, largestPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    Exiv2::ExifData exif = sourceExif(source);
    const std::string body = commentBody(xml).toStdString();
    QByteArray jpeg;
    try {
        setUserComment(exif, body);
        if (size == ImageSize::Thumbnail) {
            // The pixels were turned upright above; a reader must not turn them again.
            exif["Exif.Image.Orientation"] = uint16_t(1);
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
                exif["Exif.Photo.PixelXDimension"] = uint32_t(image.width());
                exif["Exif.Photo.PixelYDimension"] = uint32_t(image.height());
            }
        }
        Exiv2::ExifThumb(exif).erase();

        QBuffer encoded(&jpeg);
        encoded.open(QIODevice::WriteOnly);
        QImageWriter writer(&encoded, "jpeg");
        writer.setQuality(qBound(0, qRound(quality * 100), 100));
        if (!writer.write(image))
            throw ExifPlistError(ExifPlistError::Kind::WriteFailed);

        auto out = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        out->setExifData(exif);
        out->writeMetadata();
        Exiv2::BasicIo &io = out->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        jpeg = QByteArray(reinterpret_cast<const char *>(bytes.pData_), int(bytes.size_));

        // Written is not enough: the upload record must read back from the bytes that go out.
        auto written = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        written->readMetadata();
        if (userComment(written->exifData()) != body)
            throw ExifPlistError(ExifPlistError::Kind::WriteFailed);
    } catch (const Exiv2::AnyError &) {
        throw ExifPlistError(ExifPlistError::Kind::WriteFailed);
    }

    QFile::remove(destination);
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush())
        throw ExifPlistError(ExifPlistError::Kind::WriteFailed);
}

std::optional<QVariantMap> ExifPlistEmbedder::read(const QString &path)
{
    prepareExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(nativePath(path));
        image->readMetadata();
        const std::optional<std::string> text = userComment(image->exifData());
        if (!text)
            return std::nullopt;
        const QVariant value = PropertyList::fromData(QByteArray::fromStdString(*text));
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value.toMap();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace quil
