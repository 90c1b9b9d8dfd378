/*
 * Exercises the thumbnail cache by itself, then the thumbnails built on top of it, and last the
 * names of the progress styles. The cache is bounded by a count and a total cost and drops the
 * entries unused for longest. A thumbnail is stored in one shared cache under a key of path, file
 * size, modification time and pixel size, so a changed file or another scale gets its own entry.
 * Requests that fail or are cancelled give a null image and must leave nothing in the cache.
 */
#include "QuilRQ7Upload/RQ7ProgressStyle.h"
#include "QuilRQ7Upload/RQ7Thumbnails.h"

#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/TestFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace quil;
using namespace quil::test;

namespace {

// A new QImage holds undefined pixels until it is filled. One flat colour is enough here, since
// the tests look at sizes, at equality and at one pixel.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

TEST(RQ7Thumbnails, TheCacheDropsTheLeastRecentlyUsedPastEitherLimit)
{
    // At most 3 entries and a total cost of 100.
    RQ7Thumbnails::Cache cache(3, 100);
    cache.insert(QStringLiteral("a"), picture(1, 1), 10);
    cache.insert(QStringLiteral("b"), picture(1, 1), 10);
    cache.insert(QStringLiteral("c"), picture(1, 1), 10);
    EXPECT_TRUE(cache.find(QStringLiteral("a")).has_value()); // a is now the most recent
    // A fourth entry is one too many. The find above moved a ahead of b and c, so b is now the
    // oldest and goes.
    cache.insert(QStringLiteral("d"), picture(1, 1), 10);
    EXPECT_FALSE(cache.find(QStringLiteral("b")).has_value());
    EXPECT_EQ(cache.count(), 3);

    // Past the cost: the oldest go until it fits.
    cache.insert(QStringLiteral("e"), picture(1, 1), 85);
    // Before e the cache held c, a and d at 10 each. Adding 85 makes 115, dropping c leaves 105
    // and dropping a leaves 95, which fits, so d and e remain.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.totalCost(), 95);
    EXPECT_TRUE(cache.find(QStringLiteral("d")).has_value());
    // An entry dearer than the whole limit is not kept and drops nothing.
    cache.insert(QStringLiteral("f"), picture(1, 1), 101);
    EXPECT_FALSE(cache.find(QStringLiteral("f")).has_value());
    EXPECT_EQ(cache.count(), 2);
    // Storing a key again replaces its entry.
    cache.insert(QStringLiteral("d"), picture(2, 2), 5);
    // The old cost of d is taken off before the new one is added: 95 - 10 + 5 = 90.
    EXPECT_EQ(cache.totalCost(), 90);
    EXPECT_EQ(cache.find(QStringLiteral("d"))->size(), QSize(2, 2));
}

TEST(RQ7Thumbnails, TheCacheTakesManyThreadsAtOnce)
{
    RQ7Thumbnails::Cache cache(RQ7Thumbnails::kCountLimit, RQ7Thumbnails::kCostLimit);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            const QImage image = picture(4, 4);
            for (int i = 0; i < 500; ++i) {
                // Each thread uses 300 keys of its own over 500 rounds, so the first 200 are
                // stored twice and replacing is tested along with adding.
                const QString key = QStringLiteral("%1-%2").arg(t).arg(i % 300);
                cache.insert(key, image, 20000);
                // Reads the keys of the next thread, so lookups reorder entries that another
                // thread may be storing or dropping at that moment.
                cache.find(QStringLiteral("%1-%2").arg((t + 1) % 4).arg(i % 300));
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), RQ7Thumbnails::kCountLimit);
    EXPECT_LE(cache.totalCost(), RQ7Thumbnails::kCostLimit);
    // All entries cost the same, so the total must be the count times 20000. An update lost
    // between threads would break this even with both limits kept.
    EXPECT_EQ(cache.totalCost(), qint64(cache.count()) * 20000);
}

TEST(RQ7Thumbnails, PicturesAreMadeAtTheShownPixelSizeAndCachedByPathSizeTimeAndPixels)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("A_1.jpg"));
    ASSERT_TRUE(picture(400, 300).save(photo, "jpeg"));
    const qint64 size = QFileInfo(photo).size();

    // The longer side gets 32 * 2 = 64 pixels and the other follows the shape of the picture: 400
    // x 300 becomes 64 x 48.
    EXPECT_EQ(RQ7Thumbnails::thumbnail(photo, 32, 2).size(), QSize(64, 48));
    EXPECT_EQ(RQ7Thumbnails::thumbnail(photo, 32, 1).size(), QSize(32, 24));
    // The last part of the key is the pixel size, not the shown size, so scale 2 is found under 64
    // and scale 1 under 32, as two entries.
    EXPECT_TRUE(RQ7Thumbnails::cache().find(RQ7Thumbnails::key(photo, size, QFileInfo(photo).lastModified().toMSecsSinceEpoch(), 64)).has_value());
    EXPECT_TRUE(RQ7Thumbnails::cache().find(RQ7Thumbnails::key(photo, size, QFileInfo(photo).lastModified().toMSecsSinceEpoch(), 32)).has_value());

    // Replaced by another picture of the same path and size: its own picture, not the cached one.
    const QString bitmap = folder.filePath(QStringLiteral("D_1.bmp"));
    // An uncompressed bitmap has the same file size for any content of the same dimensions, which
    // leaves the modification time as the only part of the key that can differ.
    ASSERT_TRUE(picture(40, 30).save(bitmap, "bmp"));
    const QImage before = RQ7Thumbnails::thumbnail(bitmap, 20, 1);
    const qint64 bitmapSize = QFileInfo(bitmap).size();
    QImage red = picture(40, 30);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(bitmap, "bmp"));
    {
        QFile replaced(bitmap);
        ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
        // Both saves may fall within one tick of the file system's clock, so the time is moved on
        // by ten seconds to make it differ for certain.
        ASSERT_TRUE(replaced.setFileTime(QFileInfo(bitmap).lastModified().addSecs(10), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(bitmap).size(), bitmapSize);
    const QImage after = RQ7Thumbnails::thumbnail(bitmap, 20, 1);
    EXPECT_NE(after, before);
    // The thumbnail is 20 x 15, so this is its middle. The bitmap is lossless, which allows an
    // exact comparison of the colour.
    EXPECT_EQ(after.pixelColor(10, 7), QColor(Qt::red));

    // Empty, missing, unreadable, or asked for by a row that went: no picture, nothing cached.
    const QString empty = writeFile(folder.filePath(QStringLiteral("empty.jpg")), {});
    const QString junk = writeFile(folder.filePath(QStringLiteral("junk.mp4")), "not a movie");
    EXPECT_TRUE(RQ7Thumbnails::thumbnail(empty, 32, 2).isNull());
    EXPECT_TRUE(RQ7Thumbnails::thumbnail(folder.filePath(QStringLiteral("gone.jpg")), 32, 2).isNull());
    EXPECT_TRUE(RQ7Thumbnails::thumbnail(junk, 32, 2).isNull());
    // 11 is the length of "not a movie" in bytes, so this is the key the failed thumbnail would
    // have been stored under.
    EXPECT_FALSE(RQ7Thumbnails::cache().find(RQ7Thumbnails::key(junk, 11, QFileInfo(junk).lastModified().toMSecsSinceEpoch(), 64)).has_value());
    // A readable file not asked for before: a null image can then come only from the cancelled
    // token, not from bad content.
    const QString fresh = folder.filePath(QStringLiteral("B_1.png"));
    ASSERT_TRUE(picture(100, 100).save(fresh, "png"));
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(RQ7Thumbnails::thumbnail(fresh, 32, 2, cancelled).isNull());
    EXPECT_FALSE(RQ7Thumbnails::cache().find(RQ7Thumbnails::key(fresh, QFileInfo(fresh).size(), QFileInfo(fresh).lastModified().toMSecsSinceEpoch(), 64)).has_value());

    // A movie shows a frame, turned upright.
    MovieRecipe recipe = MovieRecipe::sized(160, 120, 0.2, false);
    recipe.rotationDegrees = 90;
    const QString movie = MediaFixtures::makeMovie(folder.path(), QStringLiteral("C_1.mp4"), recipe);
    // The 160 x 120 frame turned by 90 degrees is 120 x 160, and with 64 pixels on the longer side
    // that gives 48 x 64. Without the turn it would be 64 x 48.
    EXPECT_EQ(RQ7Thumbnails::thumbnail(movie, 32, 2).size(), QSize(48, 64));
}

TEST(RQ7ProgressStyle, RawValuesAndLabels)
{
    struct Case {
        RQ7ProgressStyle style;
        const char *raw;
        const char *label;
    };
    const Case cases[] = {{RQ7ProgressStyle::Bar, "bar", "Bar under thumbnail"},
                          {RQ7ProgressStyle::Reveal, "reveal", "Dim and reveal"},
                          {RQ7ProgressStyle::Ring, "ring", "Ring"}};
    int index = 0;
    for (const Case &c : cases) {
        // The table is written in the order of kAllProgressStyles, so this also fixes the order of
        // that list.
        EXPECT_EQ(kAllProgressStyles[index++], c.style);
        EXPECT_EQ(rawValue(c.style), QString::fromUtf8(c.raw));
        EXPECT_EQ(label(c.style), QString::fromUtf8(c.label));
        EXPECT_EQ(progressStyleFromRaw(QString::fromUtf8(c.raw)), c.style);
    }
    // The raw text is matched exactly: "Ring" is the label of a style whose raw text is "ring",
    // and does not count.
    for (const char *other : {"Ring", "", "circle"})
        EXPECT_EQ(progressStyleFromRaw(QString::fromUtf8(other)), std::nullopt) << other;
}

} // namespace
