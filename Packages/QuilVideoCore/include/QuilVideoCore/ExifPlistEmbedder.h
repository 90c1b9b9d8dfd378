#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

// Writes a JPEG whose EXIF user comment holds an XML property list, and reads
// that property list back. Stateless and blocking; any thread.
class ExifPlistEmbedder {
public:
    enum class ImageSize { Thumbnail, Full };

    // Thumbnail: the source's first image turned upright and scaled down to at
    // most `largestPixelSize` on its longer side (never up), written with EXIF
    // orientation 1 since its pixels are already upright. Full: the image as
    // stored, with its orientation tag kept. The source's EXIF is carried over,
    // with its stale embedded thumbnail dropped. Throws ExifPlistError.
    static void write(const QVariantMap &plist, const QString &source, const QString &destination,
                      int largestPixelSize, ImageSize size, double quality);

    // The dictionary in the image's EXIF user comment, or none; never throws.
    static std::optional<QVariantMap> read(const QString &image);
};

} // namespace quil
