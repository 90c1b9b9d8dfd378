/*
 * Exercises PlayButtonOverlay::overlayPlayButton on real picture files in a temporary directory,
 * written by a helper and read back after the call. Success is judged from decoded pixels, size
 * and file signature, failure from unchanged bytes and a single log message. The button path is
 * optional: left out, the call uses its default, while std::nullopt stands for a button that was
 * not found.
 */
#include "Common/PlayButtonOverlay.h"

#include <QuilTestSupport/LogCapture.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// An unreadable file gives an empty array, so the JPEG signature check also fails when the
// thumbnail is gone.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The format argument, not the suffix, picks the encoding, which lets a PNG sit under a .jpg name.
QString savePicture(const QString &path, QSize size, QColor color, const char *format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, format);
    return path;
}

} // namespace

TEST(PlayButtonOverlay, DrawsTheCarriedButtonCentredAndKeepsTheSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(PlayButtonOverlay::pictureURL()) << "the application carries PlayButton.png";
    // A PNG becomes a JPEG; the picture is replaced in one step.
    const QString thumbnail = savePicture(dir.filePath(QStringLiteral("A_m001.mp4.jpg")), {320, 180}, Qt::darkGreen, "PNG");
    ASSERT_TRUE(PlayButtonOverlay::overlayPlayButton(thumbnail));
    EXPECT_TRUE(bytesOf(thumbnail).startsWith("\xFF\xD8")) << "written as JPEG";
    const QImage result(thumbnail);
    EXPECT_EQ(result.size(), QSize(320, 180));
    // Qt::darkGreen has a green value of 128; the margin of 12 absorbs JPEG loss.
    EXPECT_NEAR(qGreen(result.pixel(3, 3)), 128, 12) << "the corners keep the thumbnail";
    EXPECT_GT(qRed(result.pixel(160, 90)), 200) << "the button's white triangle sits in the middle";
    // Hidden files are listed too, so a temporary file left beside the thumbnail would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("A_m001.mp4.jpg")});
}

TEST(PlayButtonOverlay, ABiggerButtonIsCroppedByTheThumbnail)
{
    QTemporaryDir dir;
    const QString thumbnail = savePicture(dir.filePath(QStringLiteral("t.jpg")), {40, 30}, Qt::black, "JPEG");
    const QString button = savePicture(dir.filePath(QStringLiteral("PlayButton.png")), {100, 100}, Qt::white, "PNG");
    ASSERT_TRUE(PlayButtonOverlay::overlayPlayButton(thumbnail, button));
    const QImage result(thumbnail);
    EXPECT_EQ(result.size(), QSize(40, 30));
    // Centred on 40 by 30, a 100 by 100 button covers the thumbnail out to its corners, so black
    // has turned white.
    EXPECT_GT(qRed(result.pixel(0, 0)), 240);
}

TEST(PlayButtonOverlay, LeavesTheFileUntouchedWhenItCannotDraw)
{
    QTemporaryDir dir;
    const QString picture = savePicture(dir.filePath(QStringLiteral("pic.jpg")), {40, 30}, Qt::black, "JPEG");
    const QString notImage = dir.filePath(QStringLiteral("notes.jpg"));
    {
        // The inner block destroys the QFile, which writes out and closes it before the copy below
        // reads it.
        QFile file(notImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString brokenButton = dir.filePath(QStringLiteral("broken.png"));
    QFile::copy(notImage, brokenButton);
    struct Case {
        const char *name;
        QString thumbnail;
        std::optional<QString> button;
        QString logged;
    };
    const Case cases[] = {
        {"not an image", notImage, PlayButtonOverlay::pictureURL(), QStringLiteral("]: not a readable image")},
        {"no play button", picture, std::nullopt, QStringLiteral("]: PlayButton.png not found")},
        {"broken play button", picture, brokenButton, QStringLiteral("]: broken.png is not a readable image")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const QByteArray before = bytesOf(c.thumbnail);
        EXPECT_FALSE(PlayButtonOverlay::overlayPlayButton(c.thumbnail, c.button));
        EXPECT_EQ(bytesOf(c.thumbnail), before);
        // ASSERT stops here on an empty list, because first() on the next line needs an entry.
        ASSERT_EQ(log.messages(QStringLiteral("app")).size(), 1);
        EXPECT_TRUE(log.messages(QStringLiteral("app")).first().endsWith(c.logged)) << log.messages().join(u'\n').toStdString();
    }
}
