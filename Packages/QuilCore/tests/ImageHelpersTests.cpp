/*
 * Checks picture loading, scaling and encoding on images made in memory, so no sample files are
 * needed. A small JPEG with a hand-built orientation segment shows which functions turn a photo
 * upright and which report it as stored. Files go into temporary folders that vanish with the
 * test. Bad input, such as text, empty data, missing paths and impossible sizes, has to come back
 * as an empty result.
 */
#include <QuilCore/ImageFile.h>
#include <QuilCore/ImageHelpers.h>

#include "TemplateTestFiles.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quil;

namespace {

// RGB32 has no transparency, so the picture survives a JPEG unchanged in kind, and the single
// colour lets a test recognise it after scaling.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A JPEG of `image` carrying the EXIF orientation `orientation`: an APP1
// segment with one IFD entry, right after the start-of-image marker.
QByteArray jpegWithOrientation(const QImage &image, quint8 orientation)
{
    // A failed encoding throws from value() and so fails the calling test.
    const QByteArray jpeg = ImageHelpers::jpegData(image).value();
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one.
    QByteArray exif("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    exif[25] = char(orientation); // the SHORT value, big-endian
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is two bytes, high byte first, and counts itself: 32 + 2 = 34. Writing a
    // zero high byte is right only while the total stays below 256.
    segment.append(char(0)).append(char(exif.size() + 2)).append(exif);
    // The first two bytes are the start marker, so the new segment goes between them and the rest
    // of the JPEG.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(ImageHelpers, LoadsPhotosUprightFromBytes)
{
    const QImage stored = picture(40, 20);
    // Orientation 6 asks for a quarter turn, so the stored 40 x 20 comes out as 20 x 40.
    // Orientation 1 and a PNG without any orientation stay 40 x 20.
    const auto turned = ImageHelpers::orientedImage(jpegWithOrientation(stored, 6));
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(turned->size(), QSize(20, 40));
    EXPECT_EQ(ImageHelpers::orientedImage(jpegWithOrientation(stored, 1))->size(), QSize(40, 20));
    EXPECT_EQ(ImageHelpers::orientedImage(ImageHelpers::pngData(stored).value())->size(), QSize(40, 20));
    EXPECT_FALSE(ImageHelpers::orientedImage("not an image").has_value());
    EXPECT_FALSE(ImageHelpers::orientedImage({}).has_value());
    EXPECT_EQ(ImageHelpers::pixelSize(stored), QSizeF(40, 20));
}

TEST(ImageHelpers, AspectFill)
{
    // The larger of the two scales wins: max(100/400, 100/300) = 1/3 gives 133.33 x 100, and
    // centring puts x at (100 - 133.33) / 2 = -16.67.
    const QRectF fill = ImageHelpers::aspectFillRect(QSizeF(400, 300), QSizeF(100, 100));
    EXPECT_NEAR(fill.x(), -16.6667, 1e-3);
    EXPECT_EQ(fill.y(), 0);
    EXPECT_NEAR(fill.width(), 133.3333, 1e-3);
    EXPECT_EQ(fill.height(), 100);
    // Here the scale is max(300/100, 100/100) = 3, so the height is 300 and y is (100 - 300) / 2 =
    // -100.
    EXPECT_EQ(ImageHelpers::aspectFillRect(QSizeF(100, 100), QSizeF(300, 100)), QRectF(0, -100, 300, 300));
    // Nothing to place: an empty rectangle, no infinite or undefined numbers.
    for (const QSizeF empty : {QSizeF(0, 0), QSizeF(0, 10), QSizeF(10, 0), QSizeF(NAN, 1)}) {
        const QRectF r = ImageHelpers::aspectFillRect(empty, QSizeF(100, 100));
        EXPECT_TRUE(r.isNull());
    }
}

TEST(ImageHelpers, Resizes)
{
    // The height follows the width: 3000 * 1000 / 4000 = 750.
    EXPECT_EQ(ImageHelpers::resized(picture(4000, 3000), 1000).size(), QSize(1000, 750));
    // Smaller pictures are enlarged too, unlike the thumbnails in the last test.
    EXPECT_EQ(ImageHelpers::resized(picture(500, 250), 1000).size(), QSize(1000, 500));
    // The middle pixel shows that the picture was really drawn at the new size and not just a
    // blank image allocated.
    EXPECT_EQ(ImageHelpers::resized(picture(500, 250), 1000).pixelColor(500, 250), QColor(Qt::darkCyan));
    EXPECT_TRUE(ImageHelpers::resized(QImage(), 1000).isNull());
    EXPECT_TRUE(ImageHelpers::resized(picture(10, 10), 0).isNull());
    EXPECT_TRUE(ImageHelpers::resized(picture(10, 10), INFINITY).isNull());
}

TEST(ImageHelpers, EncodesAndLoadsFromPaths)
{
    const QImage image = picture(64, 48);
    const auto best = ImageHelpers::jpegData(image);
    const auto low = ImageHelpers::jpegData(image, 0.1);
    // Both are dereferenced below, so the test stops here if either encoding failed.
    ASSERT_TRUE(best && low);
    // Leaving out the quality must mean the same as asking for 1.0, byte for byte.
    EXPECT_EQ(*best, *ImageHelpers::jpegData(image, 1.0));
    EXPECT_GT(best->size(), low->size());
    EXPECT_FALSE(ImageHelpers::jpegData(QImage()).has_value());
    EXPECT_FALSE(ImageHelpers::pngData(QImage()).has_value());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    test::writeBytes(path, ImageHelpers::pngData(image).value());
    // Blanks around a path are dropped before the file is opened; a path of nothing but blanks
    // then counts as no path.
    EXPECT_EQ(ImageHelpers::imageAtPath(path + QStringLiteral(" \t"))->size(), QSize(64, 48));
    EXPECT_FALSE(ImageHelpers::imageAtPath(QStringLiteral("   ")).has_value());
    EXPECT_FALSE(ImageHelpers::imageAtPath(folder.filePath(QStringLiteral("missing.png"))).has_value());
    EXPECT_FALSE(ImageHelpers::imageAtPath(folder.path()).has_value());
    EXPECT_EQ(ImageHelpers::loadImage(path)->size(), QSize(64, 48));
}

TEST(ImageFile, TypesThumbnailsAndSizes)
{
    QTemporaryDir folder;
    const QString jpeg = folder.filePath(QStringLiteral("turned.jpg"));
    test::writeBytes(jpeg, jpegWithOrientation(picture(400, 200), 6));
    EXPECT_EQ(ImageFile::imageContentType(jpeg)->name(), u"image/jpeg");
    EXPECT_TRUE(ImageFile::isImage(jpeg));
    EXPECT_FALSE(ImageFile::isRawImage(jpeg));
    // The pixel size and the first image ignore the orientation and give 400 x 200 as stored,
    // while the thumbnails are turned to 200 x 400.
    EXPECT_EQ(ImageFile::imagePixelSize(jpeg), QSizeF(400, 200));
    EXPECT_EQ(ImageFile::firstImage(jpeg)->size(), QSize(400, 200));
    EXPECT_EQ(ImageFile::imageThumbnail(jpeg)->size(), QSize(200, 400));
    // The limit applies to the longer side: 400 becomes 100 and 200 becomes 50. A limit of 1000
    // leaves the picture at its own size.
    EXPECT_EQ(ImageFile::imageThumbnail(jpeg, 100)->size(), QSize(50, 100));
    EXPECT_EQ(ImageFile::imageThumbnail(jpeg, 1000)->size(), QSize(200, 400));
    const QByteArray bytes = test::readBytes(jpeg);
    EXPECT_EQ(ImageFile::imageThumbnail(bytes, 100)->size(), QSize(50, 100));
    EXPECT_EQ(ImageFile::imageContentType(bytes)->name(), u"image/jpeg");
    EXPECT_FALSE(ImageFile::isRawImage(bytes));

    // Not an image: no type of picture, no thumbnail, no size.
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    test::writeBytes(text, "just words\n");
    EXPECT_FALSE(ImageFile::isImage(text));
    EXPECT_FALSE(ImageFile::imageThumbnail(text).has_value());
    EXPECT_FALSE(ImageFile::imagePixelSize(text).has_value());
    EXPECT_FALSE(ImageFile::imageContentType(QByteArray("just words")).has_value());

    // Unreadable content with a known extension takes the extension's type.
    const QString raw = folder.filePath(QStringLiteral("IMG_0001.CR2"));
    // Zero bytes match no picture format, so the name alone decides. The type then says nothing
    // about whether the file can be decoded, which is why firstImage still fails.
    test::writeBytes(raw, QByteArray(64, '\0'));
    ASSERT_TRUE(ImageFile::imageContentType(raw).has_value());
    EXPECT_TRUE(ImageFile::isRawImage(raw));
    EXPECT_TRUE(ImageFile::isImage(raw));
    EXPECT_FALSE(ImageFile::firstImage(raw).has_value());
    EXPECT_FALSE(ImageFile::imageContentType(folder.filePath(QStringLiteral("nothing"))).has_value());
}
