/*
 * Composites one picture onto the centre of another and replaces the second file with the result.
 * Both images are decoded first, the blend and the JPEG encoding then happen in memory, and the
 * disk is written only at the end, so a failure in an earlier step has touched no file. Each
 * failing step logs its own reason and returns false.
 */
#include "Common/PlayButtonOverlay.h"

#include "Common/KioskArt.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace quil {

namespace {

QString name(const QString &path)
{
    return QFileInfo(path).fileName();
}

std::optional<QImage> readImage(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false); // drawn as stored, as the thumbnail's pixels lie
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QString> PlayButtonOverlay::pictureURL()
{
    return kioskArtURL(QStringLiteral("PlayButton.png"));
}

bool PlayButtonOverlay::overlayPlayButton(const QString &thumbnail)
{
    return overlayPlayButton(thumbnail, pictureURL());
}

// Taking the picture's path as an argument lets a caller look it up on the main thread and do the
// slow drawing on another.
bool PlayButtonOverlay::overlayPlayButton(const QString &thumbnail, const std::optional<QString> &picture)
{
    Log &log = Log::shared();
    if (!picture) {
        log.error("app", QStringLiteral("Play button not drawn on [") + name(thumbnail) + QStringLiteral("]: PlayButton.png not found"));
        return false;
    }
    const auto base = readImage(thumbnail);
    if (!base) {
        log.error("app", QStringLiteral("Play button not drawn on [") + name(thumbnail) + QStringLiteral("]: not a readable image"));
        return false;
    }
    const auto button = readImage(*picture);
    if (!button) {
        log.error("app", QStringLiteral("Play button not drawn on [") + name(thumbnail) + QStringLiteral("]: ") +
                             name(*picture) + QStringLiteral(" is not a readable image"));
        return false;
    }

    // QPainter cannot paint on indexed images, which a thumbnail may decode to, so the drawing
    // happens on a converted copy.
    QImage canvas = base->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends the painter before the canvas is converted and encoded below.
        QPainter painter(&canvas);
        // A 640x360 thumbnail and a 100x100 button give the origin (270, 130). A button larger
        // than the thumbnail gives a negative origin and is cropped evenly on both sides.
        const QPointF origin((canvas.width() - button->width()) * 0.5, (canvas.height() - button->height()) * 0.5);
        painter.drawImage(origin, *button);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG stores no transparency, so the alpha channel is dropped first.
    if (!canvas.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality)) {
        log.error("app", QStringLiteral("Play button not drawn on [") + name(thumbnail) + QStringLiteral("]: JPEG encoding failed"));
        return false;
    }
    // Replaced in one step, from a hidden name the companion's folder watch skips:
    // someone may be reading the thumbnail right now.
    const QFileInfo info(thumbnail);
    // For "/pics/a.jpg" this is "/pics/.a.jpg.part". Staying in the same folder keeps the rename
    // on one file system.
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    try {
        FileSystem::writeAtomically(temporary, jpeg);
        FileSystem::rename(temporary, thumbnail, FileSystem::Overwrite::Replace);
    } catch (const PlatformError &error) {
        // Either step may have thrown, so the temporary file may or may not exist; removing a
        // missing one only returns false.
        QFile::remove(temporary);
        log.error("app", QStringLiteral("Play button not drawn on [") + name(thumbnail) + QStringLiteral("]: ") +
                             error.description());
        return false;
    }
    return true;
}

} // namespace quil
