/*
 * Checks the folder browser from the bottom up: reading and sorting a folder, making thumbnails
 * for movies and photos, the store that runs those jobs on worker threads, and at last the widgets
 * that show it all. The files are made afresh in temporary folders, with sizes and colours that
 * tell where a picture came from. Listings and pictures arrive through the event loop, so tests
 * wait for a condition and call drainWorkers before they count results or finish. Several tests
 * delete an object while its jobs are under way, to check that nothing is delivered to it.
 */
#include "Common/FolderBrowserSettings.h"
#include "Common/FolderListing.h"
#include "Common/FolderThumbStore.h"
#include "Common/ThumbnailLoading.h"
#include "Settings/FileBrowserRootView.h"
#include "Settings/FileBrowserSection.h"
#include "Settings/FilePreviewSheet.h"
#include "Settings/FolderListView.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/PhotoGrid.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A new name for each call, so no test sees the settings stored by another test or an earlier run.
QString freshDomain()
{
    return QStringLiteral("test.browser.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A failed ASSERT only returns from this function and not from the calling test, though the test
// is still marked as failed. The default content makes a file of one byte.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A solid picture of one colour, written as a JPEG.
QString writeJpeg(const QString &path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "JPEG", 90)) << path.toStdString();
    return path;
}

// Writes `image` as a JPEG carrying an Exif orientation tag (1...8), as a
// camera does for a photo taken on its side.
bool writeOrientedJpeg(const QString &path, const QImage &image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 95))
        return false;
    // The lengths are given because these strings contain zero bytes, and a QByteArray made from
    // the pointer alone would end at the first one.
    QByteArray tiff = QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 10);
    // The orientation is written as two bytes, the high one first, so 6 becomes 0 and 6.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00\x00\x00\x00\x00", 6);
    const QByteArray exif = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The length counts its own two bytes but not the two of the marker before it. Here exif has 6
    // + 26 = 32 bytes, so 34 is written as the bytes 0 and 34.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    jpeg.insert(2, segment); // right after the start-of-image marker
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

QStringList names(const QList<FolderEntry> &entries)
{
    QStringList result;
    for (const FolderEntry &entry : entries)
        result.append(entry.name());
    return result;
}

// Sets the path only. A test that depends on the time of change has to fill in `modified` itself.
FolderEntry fileEntry(const QString &path)
{
    FolderEntry entry;
    entry.path = path;
    return entry;
}

// JPEG does not keep colours exactly, so a pixel counts as green within wide limits instead of
// having to equal Qt::green.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 110 && qBlue(pixel) < 110;
}

// Lets every picture job and listing read end, then delivers what they posted.
void drainWorkers()
{
    // The order matters: once the pools are idle, everything the jobs posted is in the queue, and
    // only then is it delivered. Delivering first could miss a job that ends a moment later. Both
    // pools are waited for because thumbnails have one of their own.
    FolderThumbStore::pool().waitForDone(30000);
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(FolderListing, ListsFoldersNewestFirstThenFilesByCodeValueWithoutHiddenOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("20261216")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("20261217")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".chapters")));
    for (const char *name : {"b.mov", "A.jpg", "a.mp4", "9.jpg", "10.jpg", ".conform-1.mp4"})
        touch(dir.filePath(QString::fromLatin1(name)));

    const QList<FolderEntry> entries = FolderListing::read(dir.path());
    // Names are compared character by character, not as numbers: "10.jpg" comes before "9.jpg"
    // because '1' is below '9', and capitals come before small letters. Folders run the other way,
    // so the latest date is on top, and names that start with a dot are left out.
    EXPECT_EQ(names(entries), (QStringList{"20261217", "20261216", "10.jpg", "9.jpg", "A.jpg", "a.mp4", "b.mov"}));
    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_EQ(entries[2].size, 1);
    EXPECT_TRUE(entries[2].modified.isValid());
}

TEST(FolderListing, ClassifiesEntriesByExtensionInAnyCase)
{
    // Only the name and the flag are looked at; none of these files exists. The last case shows
    // that a folder stays a folder even with a movie's extension, and a GIF counts as neither
    // picture nor movie.
    const std::tuple<const char *, bool, EntryKind> cases[] = {
        {"/f/CLIP.MOV", false, EntryKind::Movie},   {"/f/a.m4v", false, EntryKind::Movie},
        {"/f/a.Mp4", false, EntryKind::Movie},      {"/f/a.JPEG", false, EntryKind::Image},
        {"/f/a.png", false, EntryKind::Image},      {"/f/a.heic", false, EntryKind::Image},
        {"/f/a.gif", false, EntryKind::Other},      {"/f/a.pdf", false, EntryKind::Other},
        {"/f/README", false, EntryKind::Other},     {"/f/day.mp4", true, EntryKind::Folder},
    };
    for (const auto &[path, isDirectory, kind] : cases)
        EXPECT_EQ(entryKindOf(QString::fromLatin1(path), isDirectory), kind) << path;
}

TEST(FolderListing, ListsNothingForAMissingFolderOrAPlainFile)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("plain.txt")));
    // The caller gets an empty list in both cases, just as for an empty folder, and no error.
    for (const QString &folder : {dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("plain.txt"))})
        EXPECT_TRUE(FolderListing::read(folder).isEmpty()) << folder.toStdString();
}

TEST(FolderListing, TheNewestLoadWinsAndAListingGoneGetsNothing)
{
    QTemporaryDir big;
    QTemporaryDir small;
    // Many files make it likely that this folder is still being read when the next one is set.
    for (int i = 0; i < 400; ++i)
        touch(big.filePath(QStringLiteral("clip%1.mp4").arg(i)));
    touch(small.filePath(QStringLiteral("only.jpg")));

    FolderListing listing;
    QSignalSpy loaded(&listing, &FolderListing::loaded);
    listing.setFolder(big.path());
    listing.setFolder(small.path());
    ASSERT_TRUE(waitFor([&] { return loaded.count() >= 1; }));
    // The count is only meaningful after all reads have ended: the result for the big folder might
    // arrive late, and has to be dropped without a signal.
    drainWorkers();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(names(listing.entries()), QStringList{"only.jpg"});
    EXPECT_EQ(listing.rowCount(), 1);
    ASSERT_NE(listing.entry(small.filePath(QStringLiteral("only.jpg"))), nullptr);

    // Deleted right after its load was started, so the worker may finish when the listing no
    // longer exists.
    auto *gone = new FolderListing(big.path());
    gone->load();
    delete gone;
    drainWorkers(); // with the address sanitizer, a late delivery would be caught here
}

TEST(FolderThumbnails, MovieShowsItsCoverElseItsFrameAtHalfASecond)
{
    QTemporaryDir dir;
    const MovieRecipe recipe = MovieRecipe::sized(160, 120, 1.0, false);
    struct Case {
        const char *name;
        const char *beside; // written next to the movie
        QByteArray coverBytes; // empty: a real JPEG
        QSize expected;
    };
    // The size tells the source: 64x48 is the picture lying beside the movie, 160x120 a frame of
    // the movie itself. Only the movie's full name plus ".jpg" counts as a cover, and one that
    // can't be read is passed over in favour of the frame.
    const Case cases[] = {
        {"cover", "A_m001.mp4.jpg", {}, QSize(64, 48)},
        {"onlyPlainJpegBeside", "A_m001.jpg", {}, QSize(160, 120)},
        {"unreadableCover", "A_m001.mp4.jpg", "not a picture", QSize(160, 120)},
    };
    for (const Case &c : cases) {
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        // The movie has the same name in each case, so each needs a folder of its own to keep the
        // covers apart.
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString movie = MediaFixtures::makeMovie(folder, QStringLiteral("A_m001.mp4"), recipe);
        const QString beside = QDir(folder).filePath(QString::fromLatin1(c.beside));
        if (c.coverBytes.isEmpty())
            writeJpeg(beside, QSize(64, 48), Qt::green);
        else
            touch(beside, c.coverBytes);
        const QImage thumbnail = loadThumbnail(movie, EntryKind::Movie, CancelToken());
        EXPECT_EQ(thumbnail.size(), c.expected) << c.name;
        // The middle pixel is checked as well, to make sure that the green cover was decoded and
        // not just its size taken over.
        if (c.expected == QSize(64, 48)) {
            EXPECT_TRUE(isGreen(thumbnail.pixel(32, 24))) << c.name;
        }
    }

    MovieRecipe turned = MovieRecipe::sized(160, 120, 1.0, false);
    // The frame has to be turned as the movie says, so 160x120 comes out as 120x160.
    turned.rotationDegrees = 90;
    const QString portrait = MediaFixtures::makeMovie(dir.path(), QStringLiteral("turned.mp4"), turned);
    EXPECT_EQ(movieFrameThumbnail(portrait, CancelToken()).size(), QSize(120, 160));
    // There is no cover beside this file and no frame in it, so the result is a null image.
    EXPECT_TRUE(loadThumbnail(MediaFixtures::makeNonMovie(dir.path(), QStringLiteral("broken.mp4")),
                              EntryKind::Movie, CancelToken())
                    .isNull());
}

TEST(FolderThumbnails, PhotosShowUprightForEveryOrientationTagAndAtMost480Pixels)
{
    QTemporaryDir dir;
    // 80x40 as stored: red, with a green block in the top-left corner.
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(Qt::red);
    // One marked corner is enough to tell all eight orientations apart, together with the size: a
    // quarter turn swaps width and height, and the block shows where the corner went.
    QPainter(&stored).fillRect(0, 0, 20, 20, Qt::green);
    // In the order of `probe` further down, which is indexed with these values.
    enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
    // Exif orientation, the turn it stands for, and where the corner block shows.
    const std::tuple<int, QImageIOHandler::Transformations, QSize, Corner> cases[] = {
        {1, QImageIOHandler::TransformationNone, {80, 40}, TopLeft},
        {2, QImageIOHandler::TransformationMirror, {80, 40}, TopRight},
        {3, QImageIOHandler::TransformationRotate180, {80, 40}, BottomRight},
        {4, QImageIOHandler::TransformationFlip, {80, 40}, BottomLeft},
        {5, QImageIOHandler::TransformationFlipAndRotate90, {40, 80}, TopLeft},
        {6, QImageIOHandler::TransformationRotate90, {40, 80}, TopRight},
        {7, QImageIOHandler::TransformationMirrorAndRotate90, {40, 80}, BottomRight},
        {8, QImageIOHandler::TransformationRotate270, {40, 80}, BottomLeft},
    };
    for (const auto &[orientation, transformation, size, corner] : cases) {
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(transformation.toInt()));
        ASSERT_TRUE(writeOrientedJpeg(path, stored, orientation));
        // Checks the test's own file first. If the tag were not readable, the failure would show
        // up here and not look like a fault of the thumbnail.
        ASSERT_EQ(QImageReader(path).transformation(), transformation) << "the file carries the orientation tag";

        const QImage shown = imageThumbnail(path);
        ASSERT_EQ(shown.size(), size) << transformation.toInt();
        // Points a few pixels inside each corner, well within the block of 20 pixels and away from
        // its blurred edge. For a turned picture of 40x80, BottomLeft is the point (5, 74).
        const QPoint probe[] = {{5, 5}, {size.width() - 6, 5}, {size.width() - 6, size.height() - 6},
                                {5, size.height() - 6}};
        EXPECT_TRUE(isGreen(shown.pixel(probe[corner]))) << "orientation " << transformation.toInt();
    }

    const QString large = writeJpeg(dir.filePath(QStringLiteral("large.jpg")), QSize(1200, 600), Qt::blue);
    // The longer side is brought down from 1200 to 480, a factor of 0.4, and the other follows
    // from 600 to 240. The 80x40 pictures above kept their size, so smaller ones are not enlarged.
    EXPECT_EQ(imageThumbnail(large).size(), QSize(480, 240));
    // Starts like a PNG and then breaks off, so the format is recognised but decoding fails.
    touch(dir.filePath(QStringLiteral("damaged.png")), "\x89PNG\r\n\x1a\nbroken");
    EXPECT_TRUE(imageThumbnail(dir.filePath(QStringLiteral("damaged.png"))).isNull());
}

TEST(FolderThumbStore, MakesEachPictureOnceAndRemembersAFailureUntilTheFileChanges)
{
    QTemporaryDir dir;
    const QDateTime written(QDate(2026, 1, 15), QTime(10, 0));
    const FolderEntry photo = fileEntry(writeJpeg(dir.filePath(QStringLiteral("p.jpg")), QSize(32, 32), Qt::green));
    FolderEntry broken = fileEntry(dir.filePath(QStringLiteral("broken.jpg")));
    // The time of change is kept with a failure, and comparing it decides later whether to try
    // again.
    broken.modified = written;
    touch(broken.path, "not a jpeg");
    FolderEntry brokenMovie = fileEntry(dir.filePath(QStringLiteral("broken.mp4")));
    brokenMovie.modified = written;
    touch(brokenMovie.path, "not a movie");
    const FolderEntry other = fileEntry(dir.filePath(QStringLiteral("notes.pdf")));

    FolderThumbStore store;
    QSignalSpy ended(&store, &FolderThumbStore::requestEnded);
    // Twenty requests for four files. The first for each path starts a job and the others find it
    // under way, which leaves three jobs, as the PDF gets none.
    for (int i = 0; i < 5; ++i) {
        store.request(photo);
        store.request(broken);
        store.request(brokenMovie);
        store.request(other);
    }
    EXPECT_EQ(store.inflightCount(), 3) << "one job per path; none for a kind without pictures";
    ASSERT_TRUE(waitFor([&] { return store.inflightCount() == 0; }));
    // The signal also comes for the two failures: three jobs have ended, but only one left a
    // picture.
    EXPECT_EQ(ended.count(), 3);
    EXPECT_EQ(store.images().size(), 1);
    EXPECT_FALSE(store.image(photo.path).isNull());

    // Asked again at every repaint: the picture is cached, the failures are not tried again.
    for (int i = 0; i < 5; ++i) {
        store.request(photo);
        store.request(broken);
        store.request(brokenMovie);
    }
    // Checked straight after the requests, without waiting, so it shows that none of them started
    // a job.
    EXPECT_EQ(store.inflightCount(), 0);
    EXPECT_EQ(ended.count(), 3);

    // Once the file has changed it is tried again, and its picture made.
    writeJpeg(broken.path, QSize(16, 16), Qt::green);
    // A minute later than the time remembered with the failure. The path is the same, so this is
    // what lets the request through.
    broken.modified = written.addSecs(60);
    store.request(broken);
    EXPECT_TRUE(store.isInFlight(broken.path));
    ASSERT_TRUE(waitFor([&] { return !store.image(broken.path).isNull(); }));
}

TEST(FolderThumbStore, CancelledRequestsThatHaveNotStartedAreDropped)
{
    QTemporaryDir dir;
    constexpr int kCount = 300;
    constexpr int kKept = 10;
    QList<FolderEntry> entries;
    const QString first = writeJpeg(dir.filePath(QStringLiteral("p0.jpg")), QSize(400, 300), Qt::green);
    for (int i = 0; i < kCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        // The first file is there already, and QFile::copy does not overwrite an existing one.
        if (i > 0) {
            ASSERT_TRUE(QFile::copy(first, path));
        }
        entries.append(fileEntry(path));
    }

    FolderThumbStore store;
    for (const FolderEntry &entry : entries)
        store.request(entry);
    for (int i = 0; i < kCount - kKept; ++i)
        store.cancel(entries[i].path); // scrolled out of view
    // The ten kept requests plus at most 150 of the 290 cancelled ones that had already started.
    // The limit is loose because the number of workers depends on the machine.
    EXPECT_LE(store.inflightCount(), kKept + kCount / 2);
    ASSERT_TRUE(waitFor([&] { return store.inflightCount() == 0; }));
    // Cancelling its neighbours must not cost a kept request its picture.
    for (int i = kCount - kKept; i < kCount; ++i) {
        EXPECT_FALSE(store.image(entries[i].path).isNull()) << i;
    }
    // Only what had started before the cancel was made: a handful of workers' worth.
    EXPECT_LT(store.images().size(), kKept + kCount / 2);

    // Scrolled back into view: asked again, made this time.
    store.request(entries[0]);
    // A cancelled request is not remembered like a failure, so the same entry can be asked for
    // again without a new time of change.
    ASSERT_TRUE(waitFor([&] { return !store.image(entries[0].path).isNull(); }));
}

TEST(FolderThumbStore, AStoreGoneMeanwhileIsNeverCalledBack)
{
    QTemporaryDir dir;
    const QString movie = MediaFixtures::makeMovie(dir.path(), QStringLiteral("m0.mp4"), MovieRecipe::sized(160, 120, 1.0, false));
    const QString photo = writeJpeg(dir.filePath(QStringLiteral("p.jpg")), QSize(400, 300), Qt::green);
    auto *store = new FolderThumbStore;
    // Context object for the connection. It outlives the store, so a late signal would still be
    // counted.
    QObject receiver;
    int delivered = 0;
    QObject::connect(store, &FolderThumbStore::requestEnded, &receiver, [&] { ++delivered; });
    // Movies and photos are mixed because they are loaded in different ways. With 24 jobs, some
    // are likely to be running and others still waiting when the store is deleted.
    for (int i = 0; i < 12; ++i) {
        const QString copyMovie = dir.filePath(QStringLiteral("c%1.mp4").arg(i));
        const QString copyPhoto = dir.filePath(QStringLiteral("c%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(movie, copyMovie));
        ASSERT_TRUE(QFile::copy(photo, copyPhoto));
        store->request(fileEntry(copyMovie));
        store->request(fileEntry(copyPhoto));
    }
    delete store;
    drainWorkers(); // with the address sanitizer, a call into the gone store would be caught here
    // The event loop did not run between the requests and the delete, so no result could have been
    // delivered before it.
    EXPECT_EQ(delivered, 0);
}

TEST(FolderBrowser, SectionOpensTheBrowserAtTheRootListEachTime)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("Images"));
    ASSERT_TRUE(QDir().mkpath(images + QStringLiteral("/20261217")));
    defaults.set(QStringLiteral("prefOriginalVideosFolder"), images);
    // A folder that does not exist, to get the "missing" row in the list below.
    defaults.set(QStringLiteral("prefForWebUploadFolder"), dir.filePath(QStringLiteral("NoSuchUpload")));

    FileBrowserSection section(defaults);
    EXPECT_EQ(section.title(), QStringLiteral("Files"));
    EXPECT_EQ(SettingsSection::expandedKey(section.storageKey()), QStringLiteral("settingsSectionExpanded.Files"));
    EXPECT_EQ(section.browseButton()->text(), QStringLiteral("Browse App Folders\u2026"));
    section.browseButton()->click();
    ASSERT_TRUE(section.showsBrowser());
    FileBrowserRootView *browser = section.browser();
    EXPECT_EQ(browser->navigationTitle(), QStringLiteral("App Folders"));

    // The order is fixed, and the indexes below rely on it: 0 is the images folder, 1 the working
    // files and 2 the web upload.
    const QList<FileBrowserRootView::AppFolder> folders = FileBrowserRootView::appFolders(defaults);
    QStringList titles;
    for (const auto &folder : folders)
        titles.append(folder.title);
    EXPECT_EQ(titles, (QStringList{"Main Images Folder", "App working files", "Web Upload", "To Be Burned",
                                   "Master Content (chapters)"}));
    EXPECT_EQ(folders[0].folder, images);
    EXPECT_TRUE(QFileInfo(folders[1].folder).isDir()) << "the working files folder is made as the list is built";
    QListWidget *rows = browser->rootList();
    ASSERT_EQ(rows->count(), 5);
    EXPECT_EQ(rows->item(0)->text(), QStringLiteral("Main Images Folder"));
    // Rows of existing folders are ordinary items with text, while a missing one carries a label
    // widget, so the cast tells the two apart.
    auto *missing = qobject_cast<QLabel *>(rows->itemWidget(rows->item(2)));
    ASSERT_NE(missing, nullptr) << "a missing folder is a plain label, not a link";
    EXPECT_TRUE(missing->text().contains(QStringLiteral("missing: ") + dir.filePath(QStringLiteral("NoSuchUpload"))));
    // Its title starts where the other titles do: the first drawn column right
    // of the icons is the same in both rows.
    browser->resize(600, 400);
    browser->show();
    const QImage drawn = rows->viewport()->grab().toImage();
    // Gives the x position of the first column with text. It starts 4 pixels right of the icon and
    // goes column by column until a pixel differs in lightness from the background by more than
    // 60, or gives -1 if none does.
    const auto firstTextColumn = [&](int row) {
        const QRect rect = rows->visualItemRect(rows->item(row));
        // Taken near the right edge at half height, where the short titles don't reach.
        const QColor background = drawn.pixelColor(rect.right() - 2, rect.center().y());
        for (int x = rect.left() + rows->iconSize().width() + 4; x < rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (std::abs(pixel.lightness() - background.lightness()) > 60)
                    return x;
            }
        return -1;
    };
    // Two pixels of play, because the titles begin with different letters, "W" and "A", which
    // don't fill their first column alike.
    EXPECT_NEAR(firstTextColumn(2), firstTextColumn(1), 2);

    browser->push(images);
    // Opening a folder from a listing puts a second listing on top of the first, and the title
    // follows the topmost one.
    browser->listings().last()->openFolder(images + QStringLiteral("/20261217"));
    EXPECT_EQ(browser->listings().size(), 2);
    EXPECT_EQ(browser->navigationTitle(), QStringLiteral("20261217"));
    browser->close();
    // The section only lets go of the browser once the event loop has run.
    ASSERT_TRUE(waitFor([&] { return !section.showsBrowser(); }));
    section.openBrowser();
    ASSERT_TRUE(section.showsBrowser());
    // The second browser starts at the root list and does not remember the two folders opened
    // before.
    EXPECT_TRUE(section.browser()->listings().isEmpty());
    section.browser()->close();
    // The listings opened above may still be reading the temporary folder, which is removed at the
    // end of the test.
    drainWorkers();
}

TEST(FolderBrowser, ListingShowsChipsGridOrListAndOpensOnlyMoviesAndPictures)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("20261217")));
    writeJpeg(dir.filePath(QStringLiteral("a.jpg")), QSize(64, 48), Qt::green);
    touch(dir.filePath(QStringLiteral("anim.gif")));
    touch(dir.filePath(QStringLiteral("damaged.png")), "\x89PNG\r\n\x1a\nbroken");

    FolderListView view(defaults, dir.path());
    view.resize(800, 600);
    view.show();
    // One folder and three files. The folder is shown as a chip, which is why the grid holds only
    // three items.
    ASSERT_TRUE(waitFor([&] { return view.listing().rowCount() == 4; }));
    EXPECT_EQ(view.title(), QDir(dir.path()).dirName());
    EXPECT_TRUE(view.showsGrid());
    EXPECT_FALSE(view.chipRow()->isHidden());
    EXPECT_EQ(view.grid()->items().size(), 3) << "the grid holds the files only";
    EXPECT_FALSE(view.showsEmptyState());
    ASSERT_TRUE(waitFor([&] { return !view.thumbs().image(dir.filePath(QStringLiteral("a.jpg"))).isNull(); }));

    // Written to the settings while the view is open, so it has to follow at once. An unknown
    // value such as "tiles" is treated like "list".
    const std::pair<QString, bool> modes[] = {{"list", false}, {"grid", true}, {"tiles", false}};
    for (const auto &[mode, grid] : modes) {
        defaults.set(FolderBrowserSettings::viewMode.key(), mode);
        EXPECT_EQ(view.showsGrid(), grid) << mode.toStdString();
        EXPECT_EQ(view.zoomSlider()->isHidden(), !grid) << mode.toStdString();
    }
    defaults.set(FolderBrowserSettings::zoom.key(), 220.0);
    // The view is still in list mode after the loop, so slider and grid take over a new zoom even
    // while they are hidden.
    EXPECT_EQ(view.zoomSlider()->value(), 220);
    EXPECT_EQ(view.grid()->options().minimumCellSize, 220.0);

    view.openPreview(*view.listing().entry(dir.filePath(QStringLiteral("anim.gif"))));
    EXPECT_EQ(view.previewSheet(), nullptr) << "a GIF opens nothing";
    view.openPreview(*view.listing().entry(dir.filePath(QStringLiteral("damaged.png"))));
    ASSERT_NE(view.previewSheet(), nullptr);
    // Whether the file can be shown is not known before the worker is done, so asking earlier
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] { return !view.previewSheet()->isDecoding(); }));
    EXPECT_TRUE(view.previewSheet()->cannotPreview());
    view.previewSheet()->close();

    QTemporaryDir empty;
    FolderListView emptyView(defaults, empty.path());
    emptyView.show();
    // While loading the list is empty too, so the empty state can only be judged once the read has
    // ended.
    ASSERT_TRUE(waitFor([&] { return !emptyView.listing().isLoading(); }));
    EXPECT_TRUE(emptyView.showsEmptyState());
    drainWorkers();
}

TEST(FolderBrowser, AnImagePreviewIsDecodedOnAWorker)
{
    QTemporaryDir dir;
    const FolderEntry photo = fileEntry(writeJpeg(dir.filePath(QStringLiteral("p.jpg")), QSize(64, 48), Qt::green));
    {
        // The reading starts with the constructor; the sheet does not have to be shown for it.
        FilePreviewSheet sheet(photo, nullptr, MoviePlayer::AudioOutput::None);
        EXPECT_TRUE(sheet.isDecoding()) << "the window is not held while the picture is read";
        EXPECT_FALSE(sheet.cannotPreview());
        ASSERT_TRUE(waitFor([&] { return !sheet.isDecoding(); }));
        EXPECT_FALSE(sheet.cannotPreview());
        EXPECT_NE(sheet.findChild<QScrollArea *>(), nullptr) << "the picture is shown";
    }
}

TEST(FolderBrowser, ClosingAMoviePreviewUnloadsItsPlayer)
{
    QTemporaryDir dir;
    const QString movie = MediaFixtures::makeMovie(dir.path(), QStringLiteral("m.mp4"), MovieRecipe::sized(160, 120, 2.0));
    FolderEntry entry = fileEntry(movie);
    FilePreviewSheet sheet(entry, nullptr, MoviePlayer::AudioOutput::None);
    // A movie gets its player in the constructor, where a picture would be decoded on a worker.
    ASSERT_NE(sheet.player(), nullptr);
    EXPECT_FALSE(sheet.cannotPreview());
    sheet.show();
    // The length is known only after the movie has been loaded. Without this wait, the zero
    // expected after closing could be there from the start.
    ASSERT_TRUE(waitFor([&] { return sheet.player()->durationSeconds() > 0; }));
    EXPECT_EQ(sheet.player()->currentURL(), QUrl::fromLocalFile(movie));
    sheet.close();
    // The sheet is a local variable and outlives its closing, so the player can still be asked. It
    // has to be empty by now, and not only when the sheet is destroyed.
    EXPECT_TRUE(sheet.player()->currentURL().isEmpty());
    EXPECT_EQ(sheet.player()->durationSeconds(), 0);
}
