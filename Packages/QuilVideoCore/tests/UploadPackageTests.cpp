/*
 * Checks how a movie and its thumbnail are placed in an upload folder, and how an upload record is
 * stored inside the thumbnail. The copier tests share a fixture with source files and a target
 * folder, run a copy, and then compare the folder's whole listing, hidden entries included, so
 * that anything left behind shows. The embedder is tested alone on generated JPEGs, and the
 * preparer on top of both, creating the folder and replacing an older package. Tests that depend
 * on the age of files pass in a clock set ahead instead of waiting.
 */
#include <QuilVideoCore/AtomicPairCopier.h>
#include <QuilVideoCore/ExifPlistEmbedder.h>
#include <QuilVideoCore/ExifPlistError.h>
#include <QuilVideoCore/FulfillmentChannel.h>
#include <QuilVideoCore/UploadPreparer.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/KilledMidWrite.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>


#include <atomic>
#include <functional>
#include <thread>

using namespace quil;
using quil::test::readFile;
using quil::test::writeFile;
using Overwrite = AtomicPairCopier::Overwrite;
using CopyError = AtomicPairCopier::CopyError;

namespace {

// Includes hidden entries, because unfinished copies carry names that start with a dot. Sorted by
// name, so expected lists must be in that order.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A JPEG of the given stored size; `orientation` (1..8) is written as its EXIF tag.
QString makeJpeg(const QString &path, int width, int height, int orientation = 0, const char *comment = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Top-left quarter red, so a turn can be seen.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    // EXPECT and not ASSERT, since ASSERT can only be used in functions that return nothing.
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    // With neither argument the file stays as Qt wrote it, which gives a picture without a user
    // comment.
    if (orientation || comment) {
        auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        Exiv2::ExifData exif = file->exifData();
        if (orientation)
            exif["Exif.Image.Orientation"] = uint16_t(orientation);
        // The charset prefix is how Exiv2 is told which character code to store with the comment;
        // it does not become part of the text.
        if (comment)
            exif["Exif.Photo.UserComment"] = std::string("charset=Ascii ") + comment;
        file->setExifData(exif);
        file->writeMetadata();
    }
    return path;
}

// Gives no value when the tag is absent, so a missing orientation can be told from an explicit 1.
std::optional<int> orientationOf(const QString &path)
{
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    const auto &exif = file->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end())
        return std::nullopt;
    return int(it->toLong());
}

// Runs the copy and returns its CopyError for closer checks. Other exceptions pass through and
// fail the test. When nothing is thrown the failure is recorded before FolderMissing is returned
// as a filler, so even a test that expects this kind fails.
CopyError copyError(const std::function<void()> &run)
{
    try {
        run();
    } catch (const CopyError &error) {
        return error;
    }
    ADD_FAILURE() << "no CopyError";
    return CopyError(CopyError::Kind::FolderMissing, QString());
}

// Gives each test a temporary directory of its own with one movie, one thumbnail and an empty
// target folder. The directory member must stay first: members are initialised in the order they
// are declared, and the two paths after it are built from its path.
class AtomicPairCopierTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString sources = dir.path() + QStringLiteral("/sources");
    QString target = dir.path() + QStringLiteral("/Upload");
    QString movie;
    QString thumbnail;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(sources));
        // Created here because the copier refuses a target folder that does not exist.
        ASSERT_TRUE(QDir().mkpath(target));
        movie = sources + QStringLiteral("/A1234_m001.mp4");
        // 204800 bytes, well over the 65536 allowed in the test that kills a copy part way; a
        // smaller movie would be written whole there.
        writeFile(movie, QByteArray(200 * 1024, 'm'));
        // Named unlike the movie, to show that the placed thumbnail takes its name from the movie
        // and not from its source.
        thumbnail = makeJpeg(sources + QStringLiteral("/anything.jpg"), 64, 36);
    }
};

} // namespace

TEST_F(AtomicPairCopierTest, PlacesTheMovieAndItsThumbnail)
{
    const QString placed = AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Refuse);
    EXPECT_EQ(placed, target + QStringLiteral("/A1234_m001.mp4"));
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m001.mp4.jpg")}));
    EXPECT_EQ(readFile(placed), readFile(movie));
    // Without an upload record the thumbnail is copied byte for byte and not encoded again.
    EXPECT_EQ(readFile(placed + QStringLiteral(".jpg")), readFile(thumbnail));
}

TEST_F(AtomicPairCopierTest, WithoutAThumbnailOnlyTheMovieIsPlaced)
{
    AtomicPairCopier::copy(movie, std::nullopt, target, std::nullopt, Overwrite::Refuse);
    EXPECT_EQ(namesIn(target), QStringList{QStringLiteral("A1234_m001.mp4")});
}

TEST_F(AtomicPairCopierTest, AMissingFolderIsRefused)
{
    const QString missing = dir.path() + QStringLiteral("/nowhere");
    const CopyError error = copyError([&] { AtomicPairCopier::copy(movie, thumbnail, missing, std::nullopt, Overwrite::Refuse); });
    EXPECT_EQ(error.kind(), CopyError::Kind::FolderMissing);
    EXPECT_EQ(error.description(), QStringLiteral("Folder not found: ") + missing);
    // The path exists now but is a file, and the answer must be the same: existence alone is not
    // enough.
    writeFile(missing, "a file, not a folder");
    EXPECT_EQ(copyError([&] { AtomicPairCopier::copy(movie, thumbnail, missing, std::nullopt, Overwrite::Refuse); }).kind(),
              CopyError::Kind::FolderMissing);
}

TEST_F(AtomicPairCopierTest, AlreadyExistsRefusesAndWritesNothing)
{
    // Only the thumbnail's name is taken, and the copy below brings no thumbnail. It is refused
    // all the same, since the old picture would otherwise end up beside a new movie.
    writeFile(target + QStringLiteral("/A1234_m001.mp4.jpg"), "old thumb");
    CopyError error = copyError([&] { AtomicPairCopier::copy(movie, std::nullopt, target, std::nullopt, Overwrite::Refuse); });
    EXPECT_EQ(error.kind(), CopyError::Kind::AlreadyExists);
    EXPECT_EQ(error.payload(), QStringLiteral("A1234_m001.mp4.jpg"));
    EXPECT_EQ(error.description(),
              QStringLiteral("A1234_m001.mp4.jpg already exists in the upload folder — not replaced"));
    // The listing also shows that no hidden part file was left by the refused copy.
    EXPECT_EQ(namesIn(target), QStringList{QStringLiteral("A1234_m001.mp4.jpg")});

    QFile::remove(target + QStringLiteral("/A1234_m001.mp4.jpg"));
    writeFile(target + QStringLiteral("/a1234_M001.MP4"), "old movie");
    error = copyError([&] { AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Refuse); });
    // A name in other letter case is in the way, as on the photo system's file system.
    EXPECT_EQ(error.payload(), QStringLiteral("a1234_M001.MP4"));
    EXPECT_EQ(namesIn(target), QStringList{QStringLiteral("a1234_M001.MP4")});
    EXPECT_EQ(readFile(target + QStringLiteral("/a1234_M001.MP4")), QByteArray("old movie"));
}

TEST_F(AtomicPairCopierTest, ReplaceSwapsAnExistingPair)
{
    writeFile(target + QStringLiteral("/A1234_m001.mp4"), "old movie");
    writeFile(target + QStringLiteral("/A1234_m001.mp4.jpg"), "old thumb");
    AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Replace);
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m001.mp4.jpg")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/A1234_m001.mp4")), readFile(movie));
    EXPECT_EQ(readFile(target + QStringLiteral("/A1234_m001.mp4.jpg")), readFile(thumbnail));

    // Replacing without a thumbnail leaves no stale one beside the new movie.
    AtomicPairCopier::copy(movie, std::nullopt, target, std::nullopt, Overwrite::Replace);
    EXPECT_EQ(namesIn(target), QStringList{QStringLiteral("A1234_m001.mp4")});
}

TEST_F(AtomicPairCopierTest, AReplaceThatFailsKeepsTheOldPair)
{
    writeFile(target + QStringLiteral("/A1234_m001.mp4"), "old movie");
    writeFile(target + QStringLiteral("/A1234_m001.mp4.jpg"), "old thumb");
    const QString notAnImage = sources + QStringLiteral("/broken.jpg");
    writeFile(notAnImage, "not a jpeg");
    try {
        // Passing a record means the picture has to be decoded to embed it, and this one cannot
        // be. The movie itself is fine, so the test shows that a bad thumbnail stops the
        // replacement of both files.
        AtomicPairCopier::copy(movie, notAnImage, target, UploadInfo{}, Overwrite::Replace);
        ADD_FAILURE() << "copied";
    } catch (const ExifPlistError &error) {
        EXPECT_EQ(error.kind(), ExifPlistError::Kind::UnreadableImage);
    }
    // Just the two old names: neither a part file nor a saved copy of the old pair remains.
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m001.mp4.jpg")}));
    EXPECT_EQ(readFile(target + QStringLiteral("/A1234_m001.mp4")), QByteArray("old movie"));
    EXPECT_EQ(readFile(target + QStringLiteral("/A1234_m001.mp4.jpg")), QByteArray("old thumb"));
}

TEST_F(AtomicPairCopierTest, AThumbnailThatCannotLandTakesItsMovieBack)
{
    // Replace: a folder in the thumbnail's place makes its rename fail after the movie landed.
    writeFile(target + QStringLiteral("/A1234_m001.mp4"), "old movie");
    // A file cannot be renamed onto a folder, and the inner folder keeps this one from being empty
    // and so easily removed.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/A1234_m001.mp4.jpg/inside")));
    EXPECT_THROW(AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Replace), PlatformError);
    // The new movie had its place already, so the old one must have been put back.
    EXPECT_EQ(readFile(target + QStringLiteral("/A1234_m001.mp4")), QByteArray("old movie"));
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m001.mp4.jpg")}));

    // Refuse: with no older movie, the movie just placed is removed again.
    QFile::remove(target + QStringLiteral("/A1234_m001.mp4"));
    const QString other = sources + QStringLiteral("/B1_m001.mp4");
    writeFile(other, "b");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/B1_m001.mp4.jpg")));
    // Called with Replace as well. The difference from the first half is that no older B1_m001.mp4
    // stands here, so undoing the step means removing the new movie, not restoring one.
    EXPECT_THROW(AtomicPairCopier::copy(other, thumbnail, target, std::nullopt, Overwrite::Replace), PlatformError);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/B1_m001.mp4")));
    // The first name is the folder made in the first half, which is still there.
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4.jpg"), QStringLiteral("B1_m001.mp4.jpg")}));
}

TEST_F(AtomicPairCopierTest, AShortCopyIsDetected)
{
    // sysfs reports 4096 bytes for files that read much shorter.
    const QString sysfs = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    // Also skips where the file does not exist, since both sizes are then 0.
    if (QFileInfo(sysfs).size() <= readFile(sysfs).size())
        GTEST_SKIP() << "no sysfs file whose reported size differs from its content";
    const CopyError error = copyError([&] { AtomicPairCopier::copy(sysfs, std::nullopt, target, std::nullopt, Overwrite::Refuse); });
    EXPECT_EQ(error.kind(), CopyError::Kind::SizeMismatch);
    // The message names the source file, whose name here is simply enabled.
    EXPECT_EQ(error.description(), QStringLiteral("enabled copied short (size mismatch)"));
    EXPECT_TRUE(namesIn(target).isEmpty());
}

TEST_F(AtomicPairCopierTest, SweepsOnlyHiddenPartFilesOlderThanAnHour)
{
    // Age counts from the later of the last write and the last status change
    // (which only the clock moves): the sweep runs two hours ahead.
    ManualClock clock(QDateTime::currentDateTimeUtc().addSecs(7200));
    // Writes first and sets the time afterwards, because writing would move the modification time
    // again. The age is counted back from the sweep's clock, not from the real one.
    const auto touched = [&](const QString &name, qint64 secondsBeforeSweep) {
        const QString path = target + QLatin1Char('/') + name;
        writeFile(path, "x");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(clock.now().addSecs(-secondsBeforeSweep), QFileDevice::FileModificationTime));
    };
    // Last written 10800 seconds before the sweep, with its status changed 7200 seconds before.
    // The later of the two is still over 3600, so the file goes.
    touched(QStringLiteral(".old.mp4.part"), 7200 + 3600);
    // Its modification time lies 6600 seconds in the real future, which makes it 600 seconds old
    // at the sweep, so it stays.
    touched(QStringLiteral(".recent.mp4.part"), 600);
    // As old as the first, but without the leading dot it is not taken for an unfinished copy.
    touched(QStringLiteral("visible.mp4.part"), 7200 + 3600);
    // There is no separate call for the sweep; it happens as part of a copy and uses the clock
    // passed to it.
    AtomicPairCopier::copy(movie, std::nullopt, target, std::nullopt, Overwrite::Refuse, clock);
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral(".recent.mp4.part"), QStringLiteral("A1234_m001.mp4"),
                                            QStringLiteral("visible.mp4.part")}));
}

TEST_F(AtomicPairCopierTest, WhatACopyKilledPartWayLeftIsGoneAtTheNextCopyOnceStale)
{
    // A child copies under a 64 kB file size limit: the kernel kills it in
    // the middle of writing the 200 kB movie, as a crash would.
    ASSERT_TRUE(test::killedMidWrite(64 * 1024, [&] {
        AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Refuse);
    }));
    const QStringList left = namesIn(target);
    // Asserted because the name is used below. A single entry also shows that the copy died before
    // the thumbnail was placed.
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();

    // Fresh, it may be another copy's: kept.
    const QString other = sources + QStringLiteral("/B1234_m001.mp4");
    writeFile(other, "b");
    // Runs on the default clock, for which the leftover is only moments old.
    AtomicPairCopier::copy(other, std::nullopt, target, std::nullopt, Overwrite::Refuse);
    EXPECT_TRUE(namesIn(target).contains(left.first()));

    ManualClock later(QDateTime::currentDateTimeUtc().addSecs(2 * 3600));
    // Succeeds under Refuse because the killed copy left nothing under the final name, only its
    // part file, which is now two hours old and swept away.
    AtomicPairCopier::copy(movie, thumbnail, target, std::nullopt, Overwrite::Refuse, later);
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m001.mp4.jpg"),
                                            QStringLiteral("B1234_m001.mp4")}));
}

TEST_F(AtomicPairCopierTest, NoPartialFileEverAppearsAndTheMovieComesFirst)
{
    const QString big = sources + QStringLiteral("/Big_m001.mp4");
    // 48 MB, so that writing takes long enough for the other thread to look at the folder several
    // times.
    writeFile(big, QByteArray(48 * 1024 * 1024, 'b'));
    const qint64 bigSize = QFileInfo(big).size();
    const qint64 thumbSize = QFileInfo(thumbnail).size();
    // The flags are shared between two threads and must be atomic. The watcher only sets them; the
    // checks run on the test's own thread after the join.
    std::atomic<bool> done{false};
    std::atomic<bool> partialSeen{false};
    std::atomic<bool> thumbBeforeMovie{false};
    std::atomic<int> looks{0};
    // Looks at the folder over and over during the copy, as a program waiting for uploads would,
    // and notes each state such a program must not meet.
    std::thread watcher([&] {
        while (!done) {
            ++looks;
            for (const QFileInfo &entry : QDir(target).entryInfoList(QDir::Files | QDir::Hidden)) {
                // Names with a leading dot are unfinished copies by agreement and may have any
                // size.
                const QString name = entry.fileName();
                if (name.startsWith(QLatin1Char('.')))
                    continue;
                // Asked afresh by path. A file that has gone since the listing reports size 0,
                // which is why a wrong size counts only while the file still exists.
                const qint64 size = QFileInfo(entry.filePath()).size();
                if (name == QStringLiteral("Big_m001.mp4") && size != bigSize && QFileInfo::exists(entry.filePath()))
                    partialSeen = true;
                if (name == QStringLiteral("Big_m001.mp4.jpg")) {
                    if (size != thumbSize && QFileInfo::exists(entry.filePath()))
                        partialSeen = true;
                    // The movie is looked up after the thumbnail was listed. If the movie was
                    // placed first it must be there by now, so a missing one proves the wrong
                    // order and not an unlucky moment.
                    if (!QFileInfo::exists(target + QStringLiteral("/Big_m001.mp4")))
                        thumbBeforeMovie = true;
                }
                // Any other visible name would be a temporary file that a program watching the
                // folder could pick up.
                if (name != QStringLiteral("Big_m001.mp4") && name != QStringLiteral("Big_m001.mp4.jpg"))
                    partialSeen = true;
            }
        }
    });
    AtomicPairCopier::copy(big, thumbnail, target, std::nullopt, Overwrite::Refuse);
    // Has to come before the join, or the watcher would never leave its loop.
    done = true;
    watcher.join();
    // Without several looks the two unset flags below would prove nothing.
    EXPECT_GT(looks.load(), 1);
    EXPECT_FALSE(partialSeen.load());
    EXPECT_FALSE(thumbBeforeMovie.load());
    EXPECT_EQ(namesIn(target), (QStringList{QStringLiteral("Big_m001.mp4"), QStringLiteral("Big_m001.mp4.jpg")}));
}

TEST_F(AtomicPairCopierTest, InfoImageCarriesTheUploadRecordAtMost1280Pixels)
{
    const QString wide = makeJpeg(sources + QStringLiteral("/wide.jpg"), 1920, 1080);
    // Passing a record makes the copier write a new picture with the record in it, instead of
    // copying the thumbnail as it is.
    AtomicPairCopier::copy(movie, wide, target, UploadInfo{QStringLiteral("1.0.2"), QStringLiteral("rq7"), QStringLiteral("jo@example.org")},
                           Overwrite::Refuse);
    const QString info = target + QStringLiteral("/A1234_m001.mp4.jpg");
    // The longer side is brought down to 1280, a factor of two thirds, so 1080 becomes 720 and the
    // proportions stay.
    EXPECT_EQ(QImageReader(info).size(), QSize(1280, 720));
    const auto plist = ExifPlistEmbedder::read(info);
    ASSERT_TRUE(plist);
    // The record sits one level down, under a single outer key.
    EXPECT_EQ(plist->keys(), QStringList{QStringLiteral("uploadInfo")});
    const QVariantMap inner = plist->value(QStringLiteral("uploadInfo")).toMap();
    EXPECT_EQ(inner.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0.2"));
    EXPECT_EQ(inner.value(QStringLiteral("f")).toString(), QStringLiteral("rq7"));
    EXPECT_EQ(inner.value(QStringLiteral("email")).toString(), QStringLiteral("jo@example.org"));
}

TEST(ExifPlistEmbedder, SmallImagesKeepTheirSizeAndTurnedOnesAreWrittenUpright)
{
    QTemporaryDir dir;
    const QString small = makeJpeg(dir.filePath(QStringLiteral("small.jpg")), 640, 360);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    const QVariantMap plist{{QStringLiteral("k"), QStringLiteral("v")}};
    // 1280 is an upper limit: a picture 640 wide is not enlarged to meet it.
    ExifPlistEmbedder::write(plist, small, out, 1280, ExifPlistEmbedder::ImageSize::Thumbnail, 0.9);
    EXPECT_EQ(QImageReader(out).size(), QSize(640, 360));

    // Orientation 6: the stored picture is shown turned a quarter clockwise.
    const QString turned = makeJpeg(dir.filePath(QStringLiteral("turned.jpg")), 640, 360, 6);
    ExifPlistEmbedder::write(plist, turned, out, 1280, ExifPlistEmbedder::ImageSize::Thumbnail, 0.9);
    QImageReader reader(out);
    // Applies the orientation tag on reading. Had the writer turned the pixels but kept the tag at
    // 6, the picture would be turned twice and the size below would be wrong.
    reader.setAutoTransform(true);
    const QImage upright = reader.read();
    EXPECT_EQ(upright.size(), QSize(360, 640));
    EXPECT_EQ(orientationOf(out), 1);
    // The red quarter was top-left as stored; upright it is top-right.
    EXPECT_GT(qRed(upright.pixel(300, 20)), 200);
    EXPECT_LT(qGreen(upright.pixel(300, 20)), 60);
    EXPECT_GT(qGreen(upright.pixel(20, 20)), 200);
    EXPECT_EQ(ExifPlistEmbedder::read(out), plist);

    // Full size keeps the picture as stored with its orientation.
    ExifPlistEmbedder::write(plist, turned, out, 100, ExifPlistEmbedder::ImageSize::Full, 0.9);
    EXPECT_EQ(QImageReader(out).size(), QSize(640, 360));
    EXPECT_EQ(orientationOf(out), 6);
}

TEST(ExifPlistEmbedder, TextBeyondAsciiComesBackWhole)
{
    QTemporaryDir dir;
    const QString source = makeJpeg(dir.filePath(QStringLiteral("s.jpg")), 64, 36);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    // Accented letters, Japanese characters and one character beyond U+FFFF, which takes two units
    // in UTF-16 and four bytes in UTF-8.
    const QVariantMap plist{{QStringLiteral("uploadInfo"),
                             QVariantMap{{QStringLiteral("email"), QStringLiteral("zo\u00eb.m\u00fcller@example.org")},
                                         {QStringLiteral("note"), QStringLiteral("\u65e5\u672c \U0001F600")}}}};
    ExifPlistEmbedder::write(plist, source, out, 1280, ExifPlistEmbedder::ImageSize::Thumbnail, 0.9);
    EXPECT_EQ(ExifPlistEmbedder::read(out), plist);
}

TEST(ExifPlistEmbedder, ReplacesAUserCommentOfAnyType)
{
    // Editors and cameras write the tag with types of their own; the upload
    // record must replace it all the same, and read back.
    QTemporaryDir dir;
    // Four values of different EXIF types: plain text, a list of short integers, raw bytes without
    // a character code, and a comment marked as Unicode. They are declared outside the loop
    // because the table holds only pointers to them.
    Exiv2::AsciiValue text;
    text.read("an editor's note");
    Exiv2::UShortValue numbers;
    numbers.read("1 2 3");
    Exiv2::DataValue bytes(Exiv2::undefined);
    bytes.read("65 66 67");
    Exiv2::CommentValue unicode;
    unicode.read("charset=Unicode an older comment");
    const std::pair<const char *, const Exiv2::Value *> cases[] = {
        {"ascii", &text}, {"numbers", &numbers}, {"undefined", &bytes}, {"unicode", &unicode}};
    const QVariantMap plist{{QStringLiteral("uploadInfo"), QVariantMap{{QStringLiteral("f"), QStringLiteral("rq7")}}}};
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        const QString source = makeJpeg(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".jpg")), 64, 36);
        {
            // In a block of its own, so that Exiv2 has let go of the file before the embedder
            // opens it.
            auto file = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
            file->readMetadata();
            Exiv2::ExifData exif = file->exifData();
            // Adding the value as an object keeps its own type; assigning a string would store the
            // tag in its usual type and miss the point of the test.
            exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), value);
            file->setExifData(exif);
            file->writeMetadata();
        }
        const QString out = dir.filePath(QString::fromLatin1(name) + QStringLiteral("-info.jpg"));
        for (const auto size : {ExifPlistEmbedder::ImageSize::Thumbnail, ExifPlistEmbedder::ImageSize::Full}) {
            // Removed between the two sizes, so that a write that did nothing cannot pass on the
            // earlier result.
            QFile::remove(out);
            ExifPlistEmbedder::write(plist, source, out, 1280, size, 0.9);
            EXPECT_EQ(ExifPlistEmbedder::read(out), plist);
        }
    }
}

TEST(ExifPlistEmbedder, ReadGivesNoneWithoutAPropertyList)
{
    QTemporaryDir dir;
    EXPECT_EQ(ExifPlistEmbedder::read(makeJpeg(dir.filePath(QStringLiteral("plain.jpg")), 32, 32)), std::nullopt);
    // A user comment is there, but its text is not a property list, which counts as none and not
    // as an error.
    EXPECT_EQ(ExifPlistEmbedder::read(makeJpeg(dir.filePath(QStringLiteral("c.jpg")), 32, 32, 0, "hello there")),
              std::nullopt);
    // Reading a missing file also gives none, whereas writing from one, as below, throws.
    EXPECT_EQ(ExifPlistEmbedder::read(dir.filePath(QStringLiteral("missing.jpg"))), std::nullopt);
    const QString out = dir.filePath(QStringLiteral("o.jpg"));
    try {
        ExifPlistEmbedder::write({}, dir.filePath(QStringLiteral("missing.jpg")), out, 1280,
                                 ExifPlistEmbedder::ImageSize::Thumbnail, 0.9);
        ADD_FAILURE();
    } catch (const ExifPlistError &error) {
        EXPECT_EQ(error.kind(), ExifPlistError::Kind::UnreadableImage);
    }
    try {
        // An invalid QVariant has no property list form. The source picture is the readable one
        // made above, so only the record can be the cause.
        ExifPlistEmbedder::write({{QStringLiteral("bad"), QVariant()}}, dir.filePath(QStringLiteral("plain.jpg")), out,
                                 1280, ExifPlistEmbedder::ImageSize::Thumbnail, 0.9);
        ADD_FAILURE();
    } catch (const ExifPlistError &error) {
        EXPECT_EQ(error.kind(), ExifPlistError::Kind::PlistSerializationFailed);
    }
}

TEST(UploadPreparer, CreatesTheFolderAndReplacesAnOlderPackage)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("A1_m001.mp4"));
    writeFile(movie, "new movie");
    const QString thumb = makeJpeg(dir.filePath(QStringLiteral("t.jpg")), 200, 100);
    // Neither Web nor the folder below it exists yet, so both levels have to be created.
    const QString folder = dir.filePath(QStringLiteral("Web/20261215"));
    // The email is present but empty, and the check below shows that the key is then left out.
    const UploadInfo info{QStringLiteral("1.0.2"), QStringLiteral("rq7"), std::optional<QString>(QString())};
    EXPECT_EQ(UploadPreparer::prepare(movie, thumb, folder, info), folder + QStringLiteral("/A1_m001.mp4"));
    const auto plist = ExifPlistEmbedder::read(folder + QStringLiteral("/A1_m001.mp4.jpg"));
    ASSERT_TRUE(plist);
    EXPECT_FALSE(plist->value(QStringLiteral("uploadInfo")).toMap().contains(QStringLiteral("email")));

    writeFile(movie, "newer movie");
    // Two things at once: an existing package is replaced without being refused, and a thumbnail
    // that cannot be found does not stop the movie. The older thumbnail must go, or it would stand
    // beside a movie it does not belong to.
    UploadPreparer::prepare(movie, dir.filePath(QStringLiteral("gone.jpg")), folder, info);
    EXPECT_EQ(readFile(folder + QStringLiteral("/A1_m001.mp4")), QByteArray("newer movie"));
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("A1_m001.mp4")});

    // A file where a parent folder is needed, so the folder cannot be created.
    writeFile(dir.filePath(QStringLiteral("Blocked")), "file");
    EXPECT_THROW(UploadPreparer::prepare(movie, thumb, dir.filePath(QStringLiteral("Blocked/x")), info), PlatformError);
}

TEST(UploadRecords, PlistAndChannels)
{
    UploadInfo info;
    // The defaults alone give a record with these two entries and no email.
    EXPECT_EQ(info.plist(), (QVariantMap{{QStringLiteral("uploadInfo"),
                                          QVariantMap{{QStringLiteral("Version"), QStringLiteral("1.0.2")},
                                                      {QStringLiteral("f"), QStringLiteral("rq7")}}}}));
    const UploadInfo empty{QStringLiteral("1.0.2"), QStringLiteral("rq7"), std::optional<QString>(QString())};
    EXPECT_FALSE(empty.plist().value(QStringLiteral("uploadInfo")).toMap().contains(QStringLiteral("email")));
    EXPECT_EQ(fulfillmentChannelFromRaw(QStringLiteral("burnFolder")), FulfillmentChannel::BurnFolder);
    // Channel words are case-sensitive, and an unknown one gives no value.
    EXPECT_EQ(fulfillmentChannelFromRaw(QStringLiteral("BurnFolder")), std::nullopt);
    EXPECT_EQ(allFulfillmentChannels().size(), 4);
    EXPECT_EQ(rawValue(FulfillmentChannel::WistleCopy), QStringLiteral("wistleCopy"));
}
