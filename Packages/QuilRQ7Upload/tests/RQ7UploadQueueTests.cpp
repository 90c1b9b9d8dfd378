/*
 * Drives the upload queue against real folders, a local HTTP server and a clock that tests move by
 * hand, and checks the listing and throughput helpers by direct calls. A typical test writes
 * files, builds the queue with make, starts it or asks for a listing, waits for a condition, and
 * then compares rows, log lines and folder contents. UploadFixture puts the server's answers
 * behind a Gate, so an upload stays in flight until the test releases it. HeldPool does the same
 * for background steps on the shared thread pool, which makes their order predictable. Config
 * changes belong before make, since later ones go through the queue's setters.
 */
#include "QuilRQ7Upload/RQ7ItemProgress.h"
#include "QuilRQ7Upload/RQ7Throughput.h"
#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include "QueueFixture.h"

#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/SeparateFileSystem.h>
#include <QuilTestSupport/WaitFor.h>

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using Entry = RQ7UploadQueue::Entry;

namespace {

// The message and host come back in the queue's log as "(server: stored @ up1)", which the photo
// test compares word for word, so the two must change together.
test::HttpServer::Response okAnswer()
{
    return {200, "<r><status>OK</status><message>stored</message><host>up1</host></r>", "text/xml", {}, {}};
}

// Holds the service's answers until the test lets them go.
struct Gate {
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex. It is never set back to false, so one release lets through the threads
    // waiting now and those that come later.
    bool open = false;
    void release()
    {
        {
            // The flag changes under the mutex, so a thread that has just found it false cannot
            // fall asleep after the notification and miss it. The block ends before notify_all so
            // that a woken thread does not run straight into a held lock.
            std::lock_guard lock(mutex);
            open = true;
        }
        wake.notify_all();
    }
    // Blocks until release has been called, or returns at once if it already was. After 60 seconds
    // it returns anyway without reporting it, so a gate left closed delays a test run but does not
    // hang it for good.
    void pass()
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, 60s, [this] { return open; });
    }
};

// Holds the shared pool's only thread, so that the background steps asked for
// meanwhile (listings, copies, moves) wait, and then run one at a time in the
// order they were asked for. Restores the pool when it goes.
class HeldPool {
public:
    // Returns once the holding task occupies the one thread, so whatever is queued on the pool
    // afterwards has to line up behind it.
    HeldPool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        // Earlier work must drain first. Lowering the limit does not stop threads that are already
        // running, and the holder has to get the single thread to itself.
        pool->waitForDone();
        m_previous = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        // The task uses this object's gate and flag, so the object must outlive it; the destructor
        // sees to that by waiting for the pool.
        pool->start([this] {
            m_holding = true;
            m_gate.pass();
        });
        // A non-fatal check, because googletest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(waitFor([this] { return m_holding.load(); }));
    }
    // The gate opens first, since waiting for the pool with the holder still blocked would last
    // until the gate's own timeout. The thread limit is restored only after the pool has drained,
    // so the queued steps still ran one at a time. A second release after an earlier one changes
    // nothing.
    ~HeldPool()
    {
        m_gate.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_previous);
    }
    // Lets the queued steps run but leaves the pool at one thread; the old limit returns with the
    // destructor.
    void release() { m_gate.release(); }

private:
    Gate m_gate;
    // Set on the pool's thread and read on the test's, hence atomic.
    std::atomic<bool> m_holding{false};
    int m_previous = 0;
};

// Sorted, so that comparisons do not depend on the order of the walk. Duplicates stay in, so a
// file listed twice makes a comparison fail.
QStringList relsOf(const QList<Entry> &entries)
{
    QStringList rels;
    for (const Entry &entry : entries)
        rels << entry.rel;
    rels.sort();
    return rels;
}

// Feeds each result's fresh index and seen map into the next call, the way successive listings
// follow one another. Size 20 with date 2 first appears at 1 s, is still unstable at 2.9 s after
// 1.9 s, and becomes stable at 3.0 s. The new date at 4 s restarts the wait although the size is
// unchanged, so the file is stable again only at 6 s.
TEST(RQ7UploadQueueListing, StabilityTimeline)
{
    const QDateTime t0(QDate(2026, 1, 15), QTime(10, 0));
    Entry entry;
    entry.url = QStringLiteral("/f/a.jpg");
    entry.rel = QStringLiteral("a.jpg");
    struct Step {
        double at;
        qint64 size;
        qint64 mdate;
        bool stable;
    };
    // Stable once size and date held for two seconds since the first listing that saw them.
    const Step steps[] = {{0, 10, 1, false}, {1, 20, 2, false}, {2, 20, 2, false}, {2.9, 20, 2, false},
                          {3.0, 20, 2, true}, {4, 20, 3, false},  {5, 20, 3, false}, {6, 20, 3, true},
                          {7, 20, 3, true}};
    QHash<QString, Entry> index;
    QHash<QString, RQ7UploadQueue::Seen> seen;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        entry.size = step.size;
        entry.mdate = step.mdate;
        const auto result =
            RQ7UploadQueue::compareListing({entry}, index, seen, t0.addMSecs(qint64(step.at * 1000)), 2.0);
        EXPECT_EQ(result.stable.contains(entry.url), step.stable);
        // The index is empty only on the first step. Later changes of size or date must not make
        // the same file count as added again.
        EXPECT_EQ(result.added.size(), index.isEmpty() ? 1 : 0);
        index = result.fresh;
        seen = result.seen;
    }
    // A file that is in the index but not in the listing is reported as removed, by its url.
    const auto gone = RQ7UploadQueue::compareListing({}, index, seen, t0, 2.0);
    EXPECT_EQ(gone.removed, QStringList{entry.url});
    // With a required time of zero, a file is stable in the very first listing that sees it, with
    // no earlier record needed.
    const auto atOnce = RQ7UploadQueue::compareListing({entry}, {}, {}, t0, 0.0);
    EXPECT_TRUE(atOnce.stable.contains(entry.url));
}

// The names left out cover hidden files, files inside a hidden folder, unfinished .part files and
// foreign extensions. sub/b.PNG shows that the extension's case does not matter.
TEST(RQ7UploadQueueListing, WalkKeepsOnlyVisibleRegularUploadFiles)
{
    QueueFixture f;
    const QString d = f.forUpload;
    for (const char *name : {"a.jpg", "sub/b.PNG", "c.mp4", "c.mp4.jpg", ".hidden.jpg", ".hid/d.jpg", "e.jpg.part",
                             "notes.txt", "f.mp4.part", "deep/er/g.mov"})
        writeBytes(d + QLatin1Char('/') + QLatin1String(name), "x");
    // A folder whose name looks like a photo must be left out, as must the symbolic link to a real
    // photo made next: a matching name is not enough.
    QDir(d).mkdir(QStringLiteral("folder.jpg"));
    ASSERT_EQ(::symlink(QFile::encodeName(d + QStringLiteral("/a.jpg")).constData(),
                        QFile::encodeName(d + QStringLiteral("/link.jpg")).constData()),
              0);
    // UTIME_OMIT leaves the access time alone; the second element sets the modification time to
    // 1700000000 s and 123456789 ns.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(d + QStringLiteral("/a.jpg")).constData(), times, 0), 0);

    const auto entries = RQ7UploadQueue::listFolder(d, f.config().movieExtensions);
    EXPECT_EQ(relsOf(entries), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.mp4"),
                                            QStringLiteral("c.mp4.jpg"), QStringLiteral("deep/er/g.mov"),
                                            QStringLiteral("sub/b.PNG")}));
    for (const Entry &entry : entries) {
        if (entry.rel == QLatin1String("a.jpg")) {
            // mdate counts nanoseconds since the epoch, here 1700000000123456789. Rounding to
            // whole seconds would hide a rewrite within the same second from the stability check.
            EXPECT_EQ(entry.mdate, 1700000000LL * 1000000000LL + 123456789LL) << "full precision";
            EXPECT_EQ(entry.url, d + QStringLiteral("/a.jpg"));
            EXPECT_EQ(entry.size, 1);
        }
        if (entry.rel == QLatin1String("c.mp4.jpg")) {
            // A thumbnail's key is its own relative path without the last extension, and a movie's
            // key is its full relative path. Both halves of c.mp4 and c.mp4.jpg therefore meet
            // under "c.mp4".
            EXPECT_EQ(entry.pairKey, QStringLiteral("c.mp4"));
        }
        if (entry.rel == QLatin1String("deep/er/g.mov")) {
            EXPECT_EQ(entry.pairKey, QStringLiteral("deep/er/g.mov"));
            EXPECT_EQ(entry.kind, RQ7ItemKind::Movie);
        }
    }
    // A folder that does not exist gives an empty list, just like an empty folder.
    EXPECT_TRUE(RQ7UploadQueue::listFolder(f.root.filePath(QStringLiteral("missing")), {}).isEmpty());
}

// Four folders with 300 files each give 1200 expected entries, and three more files in each folder
// must be left out. File i is i bytes long and its name starts with i, so a size that was attached
// to the wrong name shows up as a mismatch.
TEST(RQ7UploadQueueListing, ALargeTreeListsEveryFileOnceWithItsOwnSizeAndEachFolderInOneRun)
{
    // Enough names that the lstats are spread over helper threads.
    QueueFixture f;
    const QString d = f.forUpload;
    QStringList expected;
    const QStringList folders{QString(), QStringLiteral("a/"), QStringLiteral("a/inner/"), QStringLiteral("b/")};
    for (const QString &folder : folders) {
        for (int i = 0; i < 300; ++i) {
            const QString rel = folder + QStringLiteral("%1_m%2.%3").arg(i).arg(i).arg(i % 2 ? u"mp4" : u"jpg");
            writeBytes(d + u'/' + rel, QByteArray(i, 'x'));
            expected << rel;
        }
        writeBytes(d + u'/' + folder + QStringLiteral("skip.txt"), "x");
        writeBytes(d + u'/' + folder + QStringLiteral(".hidden.jpg"), "x");
        writeBytes(d + u'/' + folder + QStringLiteral("late.jpg.part"), "x");
    }
    expected.sort();

    const auto entries = RQ7UploadQueue::listFolder(d, f.config().movieExtensions);
    ASSERT_EQ(relsOf(entries), expected);
    // Takes down a folder only when it differs from the previous entry's, so a folder whose files
    // were split by another folder's appears twice.
    QStringList folderRuns;
    for (const Entry &entry : entries) {
        // The code is the number at the start of the name: 17_m17.mp4 has code 17 and must be 17
        // bytes long.
        EXPECT_EQ(entry.size, entry.code.toInt()) << entry.rel.toStdString();
        EXPECT_EQ(entry.url, d + u'/' + entry.rel);
        // For a file at the top level lastIndexOf gives -1, so left(0) yields the empty string,
        // which stands for the root folder.
        const QString folder = entry.rel.left(entry.rel.lastIndexOf(u'/') + 1);
        if (folderRuns.isEmpty() || folderRuns.last() != folder)
            folderRuns << folder;
    }
    // A folder without subfolders is listed whole where the walk meets it: its
    // files never mix with another folder's. (A parent's own files may sit on
    // both sides of its subfolders.)
    for (const QString &folder : {QStringLiteral("a/inner/"), QStringLiteral("b/")})
        EXPECT_EQ(folderRuns.count(folder), 1) << folderRuns.join(u' ').toStdString();
}

// Lists twice while the folder is unreadable and once after it is back, because the log line and
// the signal belong to the change of state and not to each listing.
TEST(RQ7UploadQueueListing, AnUnreadableFolderIsReportedOnceAndItsRecoveryToo)
{
    QueueFixture f;
    // Tests run as root: a file where the folder should be stands in for a denied folder.
    QDir(f.forUpload).removeRecursively();
    writeBytes(f.forUpload, "not a folder");
    auto &queue = f.make(f.config());
    QSignalSpy problems(&queue, &RQ7UploadQueue::sourceFolderProblemChanged);
    f.listAndSettle();
    f.listAndSettle();
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 cannot list")),
              QStringList{QStringLiteral("RQ7 cannot list ") + f.forUpload
                          + QStringLiteral(" \u2014 Not a directory (POSIX 20)")});
    EXPECT_EQ(queue.sourceFolderProblem(),
              QStringLiteral("Can't read ") + f.forUpload + QStringLiteral(" \u2014 Not a directory"));
    // The second listing met the same error, so it must neither signal nor log again.
    EXPECT_EQ(problems.count(), 1);

    // The file has to go before a folder can take its path. Writing a.jpg then brings the folder
    // back with something to list.
    QFile::remove(f.forUpload);
    writeBytes(f.forUpload + QStringLiteral("/a.jpg"), "x");
    f.listAndSettle();
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 forUpload")), QStringList{QStringLiteral("RQ7 forUpload readable again")});
    EXPECT_EQ(queue.sourceFolderProblem(), std::nullopt);
    EXPECT_EQ(f.rowSummary(), QStringList{QStringLiteral("a.jpg queued")});
    // A missing folder is not reported as a problem, unlike a path that exists but cannot be
    // listed.
    EXPECT_EQ(RQ7UploadQueue::probeReadable(f.root.filePath(QStringLiteral("missing"))), std::nullopt);
}

// Tells the two ways of applying a listing apart by counting rowsChanged: one signal for each row
// when changed in place, and a single one for a rebuild.
TEST(RQ7UploadQueueListing, UpTo200ChangesAreAppliedInPlaceAndMoreRebuild)
{
    QueueFixture f;
    auto &queue = f.make(f.config());
    // Gets the first listing of the empty folder out of the way, so that the spy counts only what
    // the new files cause.
    f.listAndSettle();
    QSignalSpy rowChanges(&queue, &RQ7UploadQueue::rowsChanged);
    for (int i = 0; i < 200; ++i)
        writeBytes(f.forUpload + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "x");
    f.listAndSettle();
    EXPECT_EQ(queue.rows().size(), 200);
    EXPECT_EQ(rowChanges.count(), 200) << "one change per inserted row";

    rowChanges.clear();
    for (int i = 0; i < 201; ++i)
        writeBytes(f.forUpload + QStringLiteral("/q%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "x");
    f.listAndSettle();
    EXPECT_EQ(queue.rows().size(), 401);
    // The limit counts changes, not rows: the 200 files already known do not count, and the 201
    // new ones are one too many for changes in place.
    EXPECT_EQ(rowChanges.count(), 1) << "one rebuild";
    // A rebuild has to give the same sorted order as single inserts, from the first old name to
    // the last new one.
    EXPECT_EQ(queue.rows().first().fileName, QStringLiteral("p000.jpg"));
    EXPECT_EQ(queue.rows().last().fileName, QStringLiteral("q200.jpg"));

    rowChanges.clear();
    f.listAndSettle();
    EXPECT_EQ(rowChanges.count(), 0) << "nothing changed, nothing told";
}

// Changes the folder while a listing of the old one is under way, and checks that its result is
// thrown away when it arrives.
TEST(RQ7UploadQueueListing, AnotherForUploadFolderEmptiesTheIndexAndDropsTheOldFoldersListing)
{
    QueueFixture f;
    const QString other = f.root.filePath(QStringLiteral("otherForUpload"));
    writeBytes(f.forUpload + QStringLiteral("/a.jpg"), "a");
    writeBytes(other + QStringLiteral("/b.jpg"), "b");
    auto &queue = f.make(f.config());
    f.listAndSettle();
    ASSERT_EQ(f.rowSummary(), QStringList{QStringLiteral("a.jpg queued")});
    // Written after the first listing, so only the held listing could ever bring this name into
    // the rows.
    writeBytes(f.forUpload + QStringLiteral("/late.jpg"), "l");
    // Collects the names from every rowsChanged, since rows that appeared briefly and vanished
    // again would not show in the final state.
    QSet<QString> shown;
    QObject::connect(&queue, &RQ7UploadQueue::rowsChanged, [&] {
        for (const RQ7UploadItem &row : queue.rows())
            shown.insert(row.fileName);
    });
    {
        // Without the held pool the old folder's listing might finish before setConfig runs, and
        // the test would no longer reach the case it is about.
        HeldPool pool;
        queue.requestRelist(); // a listing of the old folder, held back
        ASSERT_TRUE(queue.isProcessing());
        auto config = f.config();
        config.forUploadFolder = QUrl::fromLocalFile(other);
        queue.setConfig(config);
        pool.release();
        ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
    }
    // The old rows are gone and the new folder has not been listed yet, so nothing is shown until
    // the next listing brings in b.jpg.
    EXPECT_TRUE(queue.rows().isEmpty()) << f.rowSummary().join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("late.jpg"))) << "the old folder's listing is never applied";
    // a.jpg was listed before the signal was connected, so finding it here would mean that the old
    // rows were published again.
    EXPECT_FALSE(shown.contains(QStringLiteral("a.jpg")));
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary(), QStringList{QStringLiteral("b.jpg queued")});
}

// The expected rows keep photos ahead of movies and thumbnails whatever their state: the waiting
// lone.mp4.jpg stands before the queued x.mp4. The queue is never started, so files are listed and
// paired but stay queued.
TEST(RQ7UploadQueueRows, PairingStatesAndOrder)
{
    QueueFixture f;
    auto &queue = f.make(f.config());
    writeBytes(f.forUpload + QStringLiteral("/x.mp4"), "m");
    writeBytes(f.forUpload + QStringLiteral("/lone.mp4.jpg"), "t");
    writeBytes(f.forUpload + QStringLiteral("/B.jpg"), "p");
    writeBytes(f.forUpload + QStringLiteral("/a/z.jpg"), "p");
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary(), (QStringList{QStringLiteral("B.jpg queued"), QStringLiteral("z.jpg queued"),
                                           QStringLiteral("lone.mp4.jpg waitingForMovie"),
                                           QStringLiteral("x.mp4 waitingForThumbnail")}));
    // One movie may have both a .jpg and a .jpeg thumbnail; either belongs to it, and all three
    // files become queued.
    writeBytes(f.forUpload + QStringLiteral("/x.mp4.jpg"), "t");
    writeBytes(f.forUpload + QStringLiteral("/x.mp4.jpeg"), "t");
    f.listAndSettle();
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary(), (QStringList{QStringLiteral("B.jpg queued"), QStringLiteral("z.jpg queued"),
                                           QStringLiteral("lone.mp4.jpg waitingForMovie"),
                                           QStringLiteral("x.mp4 queued"), QStringLiteral("x.mp4.jpeg queued"),
                                           QStringLiteral("x.mp4.jpg queued")}));
    // Pairing is worked out again from what is there, so a movie that loses its thumbnails goes
    // back to waiting.
    QFile::remove(f.forUpload + QStringLiteral("/x.mp4.jpg"));
    QFile::remove(f.forUpload + QStringLiteral("/x.mp4.jpeg"));
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary().last(), QStringLiteral("x.mp4 waitingForThumbnail"));
    EXPECT_FALSE(queue.isRunning());
}

struct UploadFixture : QueueFixture {
    test::HttpServer server;
    // Starts closed. Tests that only look at the result release it before starting the queue;
    // those that look at running uploads release it later.
    Gate gate;
    // The number of answers still to be refused. It is atomic because the handler runs away from
    // the test's thread, which goes on while answers are held.
    std::atomic<int> failuresLeft{0};
    std::atomic<int> failureStatus{500};

    UploadFixture()
    {
        // The request is already counted by the server while its handler waits here, which is why
        // tests can wait for requestCount before they open the gate.
        auto answer = [this](const test::HttpServer::Request &) {
            gate.pass();
            // fetch_sub returns the value before subtracting. Set to 1, the first request sees 1
            // and is refused, and the second sees 0 and succeeds. The counter then runs on below
            // zero, which still means success, until a test sets it again.
            if (failuresLeft.fetch_sub(1) > 0)
                return test::HttpServer::Response{failureStatus.load(), "<r><message>nope</message></r>", "text/xml",
                                                  {}, {}};
            return okAnswer();
        };
        // Photos and movies go to different paths but share one handler, so the gate and the count
        // of refusals apply to both together.
        server.respond(QStringLiteral("POST"), QStringLiteral("/upload"), answer);
        server.respond(QStringLiteral("POST"), QStringLiteral("/upload/video"), answer);
    }
    RQ7UploadConfig serverConfig() const { return config(server.baseUrl()); }
};

// Follows one file all the way: the code is read from the start of its name, and its subfolder
// day1 is made again under done.
TEST(RQ7UploadQueueJobs, APhotoGoesUpAndMovesToTheSamePlaceInDone)
{
    UploadFixture f;
    f.gate.release();
    writeBytes(f.forUpload + QStringLiteral("/day1/12345_a.jpg"), "photo");
    auto config = f.serverConfig();
    // A user and password in the URL never reach a log line.
    config.baseURL.setUserInfo(QStringLiteral("user:secret"));
    auto &queue = f.make(config);
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1; }));
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/day1/12345_a.jpg")), "photo");
    EXPECT_FALSE(QFile::exists(f.forUpload + QStringLiteral("/day1/12345_a.jpg")));
    // The expected address is built from the server's own URL, which has no user part, so the
    // comparison also fails if the queue logs the URL as configured.
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 POST")),
              QStringList{QStringLiteral("RQ7 POST photo 12345_a.jpg code=12345 -> ") + f.server.baseUrl()
                          + QStringLiteral("upload")});
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 OK")),
              QStringList{QStringLiteral("RQ7 OK 12345_a.jpg -> done (server: stored @ up1)")});
    EXPECT_EQ(f.rowSummary(), QStringList{QStringLiteral("12345_a.jpg done")});
    // A finished row is identified by where the file is now, not by the path it was sent from.
    EXPECT_EQ(queue.recentlyDone().first().id, f.done + QStringLiteral("/day1/12345_a.jpg"));
    // Nothing may stay behind in this folder once the upload has ended.
    EXPECT_TRUE(QDir(f.bodies).isEmpty());
    EXPECT_EQ(f.lines.first(), QStringLiteral("RQ7 queue started"));
    for (const QString &line : f.lines) {
        EXPECT_FALSE(line.contains(QLatin1String("secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("0a1b2c3d"))) << line.toStdString();
    }
}

// Both limits are set below one and must still allow one upload of each kind, so exactly two
// requests are in flight: one photo, and one movie with its thumbnail. The closed gate keeps that
// state still while it is examined.
TEST(RQ7UploadQueueJobs, LimitsPerKindAndAMovieTravelsWithItsThumbnail)
{
    UploadFixture f;
    for (const char *name : {"a.jpg", "b.jpg", "c.mp4", "c.mp4.jpg", "lone.mp4"})
        writeBytes(f.forUpload + QLatin1Char('/') + QLatin1String(name), name);
    auto config = f.serverConfig();
    config.maxConcurrentPhotos = 0; // counts as 1
    config.maxConcurrentMovies = -2;
    auto &queue = f.make(config);
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return f.server.requestCount() == 2; }));
    EXPECT_EQ(f.rowSummary(), (QStringList{QStringLiteral("a.jpg uploading"), QStringLiteral("b.jpg queued"),
                                           QStringLiteral("c.mp4 uploading"), QStringLiteral("c.mp4.jpg uploading"),
                                           QStringLiteral("lone.mp4 waitingForThumbnail")}));
    QStringList paths;
    for (const auto &request : f.server.requests())
        paths << request.path + QLatin1Char(':') + QString::number(request.parts.size());
    paths.sort();
    // The number is the count of parts in each request. The video path sorts first because '/'
    // comes before ':' in character order.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/upload/video:3"), QStringLiteral("/upload:2")}));
    f.gate.release();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 4; })) << f.lines.join(QLatin1Char('\n')).toStdString() << f.rowSummary().join(QLatin1Char('\n')).toStdString() << queue.isRunning();
    // Four files need three requests, since the movie and its thumbnail share one. lone.mp4 is not
    // sent at all.
    EXPECT_EQ(f.server.requestCount(), 3);
    // Rows that still wait come before the finished ones.
    EXPECT_EQ(f.rowSummary().first(), QStringLiteral("lone.mp4 waitingForThumbnail"));
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
}

// Checks the whole way of a refusal: the signal with its status, the log line, the failed row with
// its next attempt, and the retry once that time has come.
TEST(RQ7UploadQueueJobs, RefusalsAreRetriedAfterTheDelayAndReportedWithTheirStatus)
{
    UploadFixture f;
    f.gate.release();
    f.failuresLeft = 1;
    f.failureStatus = 401;
    // A name that holds the refusal text must not pass for a refusal.
    writeBytes(f.forUpload + QStringLiteral("/x: HTTP 401.jpg"), "p");
    auto &queue = f.make(f.serverConfig());
    QList<int> statuses;
    QObject::connect(&queue, &RQ7UploadQueue::uploadFailed,
                     [&](const QStringList &, int status, const QString &) { statuses << status; });
    queue.setRunning(true);
    // Also waits for the queue to come to rest, because the row's state and next attempt are read
    // right after.
    ASSERT_TRUE(waitFor([&] { return !statuses.isEmpty() && !queue.isProcessing(); }));
    EXPECT_EQ(statuses, QList<int>{401});
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 FAIL")),
              QStringList{QStringLiteral("RQ7 FAIL x: HTTP 401.jpg: HTTP 401: nope")});
    ASSERT_EQ(queue.rows().size(), 1);
    EXPECT_EQ(queue.rows().first().state, RQ7ItemState::failed(QStringLiteral("HTTP 401: nope")));
    // The clock stands still unless the test moves it, so the time can be compared exactly.
    EXPECT_EQ(queue.rows().first().nextAttempt, f.clock.now().addSecs(30));
    // A refused file stays where it was; only a successful upload moves it.
    EXPECT_TRUE(QFile::exists(f.forUpload + QStringLiteral("/x: HTTP 401.jpg")));

    // Tries both sides of the limit: after 29 s a listing must not send the file, and at exactly
    // 30 s it must.
    f.clock.advance(29s);
    f.listAndSettle();
    EXPECT_EQ(f.server.requestCount(), 1);
    f.clock.advance(1s);
    f.listAndSettle();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1; }));
    EXPECT_EQ(f.server.requestCount(), 2);

    // Two requests have brought the counter down to -1, so it has to be set again for one more
    // refusal.
    f.failuresLeft = 1;
    f.failureStatus = 500;
    writeBytes(f.forUpload + QStringLiteral("/y.jpg"), "p");
    f.listAndSettle();
    ASSERT_TRUE(waitFor([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses.last(), 500);
}

// The number must be free for both halves. The plain name is taken by an old movie and -1 by an
// old thumbnail alone, so the pair becomes clip-2 although clip-1.mp4 itself would have been free.
TEST(RQ7UploadQueueJobs, KeepBothNumbersThePairTogetherAndReplaceReplaces)
{
    UploadFixture f;
    f.gate.release();
    writeBytes(f.done + QStringLiteral("/clip.mp4"), "old movie");
    writeBytes(f.done + QStringLiteral("/clip-1.mp4.jpg"), "old thumb 1");
    writeBytes(f.forUpload + QStringLiteral("/clip.mp4"), "new movie");
    writeBytes(f.forUpload + QStringLiteral("/clip.mp4.jpg"), "new thumb");
    auto &queue = f.make(f.serverConfig());
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 2; }));
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/clip-2.mp4")), "new movie");
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/clip-2.mp4.jpg")), "new thumb");
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/clip.mp4")), "old movie");
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 clip.mp4 + clip.mp4.jpg already in done")),
              QStringList{QStringLiteral(
                  "RQ7 clip.mp4 + clip.mp4.jpg already in done \u2014 kept both, saved as clip-2.mp4 + clip-2.mp4.jpg")});

    // Changed on a running queue, so it has to take effect for the next pair without a restart.
    queue.setDoneCollision(RQ7DoneCollision::Replace);
    EXPECT_EQ(f.lines.last(), QStringLiteral("RQ7 name already in done: replace"));
    writeBytes(f.forUpload + QStringLiteral("/clip.mp4"), "newest movie");
    writeBytes(f.forUpload + QStringLiteral("/clip.mp4.jpg"), "newest thumb");
    // A name sent earlier in the same pass waits for the next pass: the timer's.
    f.listAndSettle();
    f.clock.advance(3s);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 4; }));
    // The new movie takes the place of "old movie" under the plain name, not that of the numbered
    // copy from the first round.
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/clip.mp4")), "newest movie");
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/clip.mp4.jpg")), "newest thumb");
}

// Holds the answer back so that the bytes are all sent but the upload is not over, which leaves
// time to read full progress and a rate above zero.
TEST(RQ7UploadQueueJobs, ProgressIsSharedByThePairAndClearedAtTheEnd)
{
    UploadFixture f;
    writeBytes(f.forUpload + QStringLiteral("/m.mp4"), QByteArray(2 << 20, 'm'));
    writeBytes(f.forUpload + QStringLiteral("/m.mp4.jpg"), "t");
    auto &queue = f.make(f.serverConfig());
    // Asked for before the queue has listed anything: progress objects are handed out by path, so
    // a view can hold one ahead of the upload.
    RQ7ItemProgress *movie = queue.progressObject(f.forUpload + QStringLiteral("/m.mp4"));
    // Becomes null when the object is deleted, which is how the end of the test sees that the
    // queue let go of it. The plain pointer must not be used after that.
    QPointer<RQ7ItemProgress> watched = movie;
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return f.server.requestCount() == 1; }));
    // The final report is published after the quarter-second collection.
    ASSERT_TRUE(waitFor([&] {
        f.clock.advance(250ms);
        return movie->progress() && movie->progress()->fraction() == 1.0;
    }));
    RQ7ItemProgress *thumb = queue.progressObject(f.forUpload + QStringLiteral("/m.mp4.jpg"));
    EXPECT_EQ(thumb->progress(), movie->progress());
    EXPECT_GT(queue.bytesPerSecond(), 0.0);
    f.gate.release();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 2; }));
    EXPECT_EQ(queue.bytesPerSecond(), 0.0);
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
}

// The pair is uploaded, but only the movie can be moved to done. The thumbnail left behind must be
// shown as failed instead of waiting for a movie that has already gone.
TEST(RQ7UploadQueueJobs, AHalfLeftByAFailedMoveIsShownFailedAndLoggedOnce)
{
    UploadFixture f;
    f.gate.release();
    writeBytes(f.forUpload + QStringLiteral("/sub/clip.mp4"), "movie");
    writeBytes(f.forUpload + QStringLiteral("/sub/clip.mp4.jpg"), "thumb");
    // A folder where the thumbnail would go: its move fails, the movie's does not.
    ASSERT_TRUE(QDir().mkpath(f.done + QStringLiteral("/sub/clip.mp4.jpg/in the way")));
    auto config = f.serverConfig();
    // With Replace the taken name is kept and the move runs into the folder. Keeping both would
    // pick a free number, and the move would succeed.
    config.doneCollision = RQ7DoneCollision::Replace;
    auto &queue = f.make(config);
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1 && !queue.isProcessing(); }));
    // Two more listings see the same leftover file, and the message must still be in the log only
    // once.
    f.listAndSettle();
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary(), (QStringList{QStringLiteral("clip.mp4.jpg failed(Its movie is already in done without it)"),
                                           QStringLiteral("clip.mp4 done")}));
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 clip.mp4.jpg")),
              QStringList{QStringLiteral("RQ7 clip.mp4.jpg waits alone: Its movie is already in done without it")});
    // The leftover thumbnail must not cause the pair, or itself, to be sent again.
    EXPECT_EQ(f.server.requestCount(), 1);
}

// The counterpart of the test before: a partner of the same name in done does not make a new half
// failed. That state is for a half whose own pair was split by a move, so here each half simply
// waits.
TEST(RQ7UploadQueueJobs, ALoneHalfBesideADonePartnerOfItsNameWaitsForItsOwn)
{
    UploadFixture f;
    f.gate.release();
    // Names sent earlier; these files are new, and each lacks its own partner.
    writeBytes(f.done + QStringLiteral("/sub/clip.mp4.jpg"), "sent earlier");
    writeBytes(f.forUpload + QStringLiteral("/sub/clip.mp4"), "movie");
    writeBytes(f.done + QStringLiteral("/sub/still.mp4"), "sent earlier");
    writeBytes(f.forUpload + QStringLiteral("/sub/still.mp4.jpg"), "thumb");
    auto &queue = f.make(f.serverConfig());
    queue.setRunning(true);
    f.listAndSettle();
    f.listAndSettle();
    EXPECT_EQ(f.rowSummary(), (QStringList{QStringLiteral("clip.mp4 waitingForThumbnail"),
                                           QStringLiteral("still.mp4.jpg waitingForMovie")}));
    EXPECT_TRUE(f.linesStartingWith(QStringLiteral("RQ7 clip.mp4")).isEmpty());
    EXPECT_TRUE(f.linesStartingWith(QStringLiteral("RQ7 still.mp4.jpg")).isEmpty());

    // The thumbnail made for the movie lets the pair go up, kept beside the earlier one.
    writeBytes(f.forUpload + QStringLiteral("/sub/clip.mp4.jpg"), "made");
    f.listAndSettle();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 2; }));
    // The older thumbnail takes the plain name, so the movie is numbered along with it even though
    // clip.mp4 was free in done.
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/sub/clip-1.mp4")), "movie");
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/sub/clip-1.mp4.jpg")), "made");
    EXPECT_EQ(readBytes(f.done + QStringLiteral("/sub/clip.mp4.jpg")), "sent earlier");
}

// Uses an interval below the shortest one allowed, then checks which setter calls leave a line in
// the log.
TEST(RQ7UploadQueuePasses, TimerSettersAndLogLines)
{
    QueueFixture f;
    auto config = f.config();
    config.scanIntervalSeconds = 0.1;
    auto &queue = f.make(config);
    // The queue is already paused, so pausing it again must not log anything.
    queue.setRunning(false);
    EXPECT_TRUE(f.lines.isEmpty());
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing() && queue.lastScanAt(); }));
    const QDateTime first = *queue.lastScanAt();
    f.clock.advance(400ms);
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
    EXPECT_EQ(queue.lastScanAt(), first) << "the timer never ticks faster than every 0.5 s";
    // Together with the 400 ms before, this makes exactly 500 ms, the moment the next listing is
    // due.
    f.clock.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return queue.lastScanAt() != first && !queue.isProcessing(); }));
    EXPECT_EQ(*queue.lastScanAt(), first.addMSecs(500));

    // Values below 1 are raised to 1 before they are compared with the current one, so three calls
    // leave a single log line.
    queue.setMaxConcurrentPhotos(0);
    queue.setMaxConcurrentPhotos(-3);
    queue.setMaxConcurrentPhotos(1);
    queue.setMaxConcurrentMovies(3);
    // Duplicate is already in force, so this call is silent and only the change to Skip is logged.
    queue.setImportCollision(RQ7ImportCollision::Duplicate);
    queue.setImportCollision(RQ7ImportCollision::Skip);
    queue.setRunning(false);
    EXPECT_EQ(f.lines, (QStringList{QStringLiteral("RQ7 queue started"), QStringLiteral("RQ7 photos at once: 1"),
                                    QStringLiteral("RQ7 movies at once: 3"),
                                    QStringLiteral("RQ7 drop of a waiting name: skip"),
                                    QStringLiteral("RQ7 queue paused")}));
    EXPECT_EQ(queue.config().maxConcurrentPhotos, 1);
    EXPECT_EQ(queue.config().importCollision, RQ7ImportCollision::Skip);
    // Paused: the clock moves, nothing lists.
    const QDateTime last = *queue.lastScanAt();
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
    f.clock.advance(5s);
    EXPECT_EQ(*queue.lastScanAt(), last);
}

// The held answer keeps the pass going, so the extra listing is asked for within it and must wait
// until 0.5 s after the previous one began.
TEST(RQ7UploadQueuePasses, ListingsInOnePassStartAtLeastTheRescanTimeApart)
{
    UploadFixture f;
    writeBytes(f.forUpload + QStringLiteral("/a.jpg"), "p");
    auto config = f.serverConfig();
    config.minRescanSeconds = 0.5;
    auto &queue = f.make(config);
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return f.server.requestCount() == 1; }));
    const QDateTime first = *queue.lastScanAt();
    f.clock.advance(100ms);
    queue.requestRelist();
    // Without this wait the unchanged scan time checked next would prove little, as the pass might
    // not have got round to the request yet.
    ASSERT_TRUE(waitFor([&] { return f.clock.sleeperCount() >= 2; })) << "the pass sleeps out the rest";
    EXPECT_EQ(*queue.lastScanAt(), first);
    f.clock.advance(400ms);
    ASSERT_TRUE(waitFor([&] { return *queue.lastScanAt() != first; }));
    // 100 ms and 400 ms add up to the required distance, counted from the start of the first
    // listing.
    EXPECT_EQ(*queue.lastScanAt(), first.addMSecs(500));
    f.gate.release();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1 && !queue.isProcessing(); }));
}

TEST(RQ7UploadQueuePasses, ThroughputOverTheLastThreeSeconds)
{
    RQ7Throughput throughput;
    const QDateTime t0(QDate(2026, 1, 15), QTime(10, 0));
    throughput.add(t0, 1000000);
    // The time span is never taken as shorter than a quarter second: 1000000 bytes over 0.25 s
    // give 4000000 per second, where dividing by zero elapsed time would fail.
    EXPECT_DOUBLE_EQ(throughput.rate(t0, true), 4000000.0);
    for (int quarter = 1; quarter <= 40; ++quarter)
        throughput.add(t0.addMSecs(quarter * 250), 250000);
    // 250000 bytes each quarter second make 1000000 per second, and the first big sample is long
    // out of the window. The tolerance allows for a sample on the edge: 13 samples over 3 s give
    // about 1083333.
    EXPECT_NEAR(throughput.rate(t0.addSecs(10), true), 1000000.0, 100000.0);
    // With false as the second argument the rate is zero, whatever samples are still in the
    // window.
    EXPECT_DOUBLE_EQ(throughput.rate(t0.addSecs(10), false), 0.0);
    // Ten seconds on, the older samples have left the window and the new one adds no bytes.
    throughput.add(t0.addSecs(20), 0);
    EXPECT_DOUBLE_EQ(throughput.rate(t0.addSecs(20), true), 0.0);
}

} // namespace

namespace {

// Replace is asked for while both names are being sent. The photo is kept under a new name
// instead, but the movie comes without its thumbnail and is skipped, since a new number would
// leave it without a partner.
TEST(RQ7UploadQueueJobs, ADropNeverReplacesAFileBeingSent)
{
    UploadFixture f;
    writeBytes(f.forUpload + QStringLiteral("/x.jpg"), "waiting photo");
    writeBytes(f.forUpload + QStringLiteral("/m.mp4"), "waiting movie");
    writeBytes(f.forUpload + QStringLiteral("/m.mp4.jpg"), "waiting thumb");
    writeBytes(f.sources + QStringLiteral("/x.jpg"), "dropped photo");
    writeBytes(f.sources + QStringLiteral("/m.mp4"), "dropped movie");
    auto config = f.serverConfig();
    config.importCollision = RQ7ImportCollision::Replace;
    auto &queue = f.make(config);
    queue.setRunning(true);
    // Both uploads must be in flight before the import begins, otherwise the names might still
    // count as free to replace.
    ASSERT_TRUE(waitFor([&] { return f.server.requestCount() == 2; }));
    const auto result =
        await(queue.importFiles({f.sources + QStringLiteral("/x.jpg"), f.sources + QStringLiteral("/m.mp4")}));
    EXPECT_EQ(result.busyFellBackToDuplicate, QStringList{QStringLiteral("x.jpg")});
    EXPECT_EQ(result.skippedLoneHalf, QStringList{QStringLiteral("m.mp4")});
    ASSERT_EQ(result.imported.size(), 1);
    EXPECT_EQ(QFileInfo(result.imported.first()).fileName(), QStringLiteral("x-1.jpg"));
    EXPECT_TRUE(result.replaced.isEmpty());
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/x.jpg")), "waiting photo");
    // Movies are planned first.
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 import")),
              (QStringList{QStringLiteral("RQ7 import skipped m.mp4: its name is taken \u2014 drop the movie and its "
                                          "thumbnail together"),
                           QStringLiteral("RQ7 import: x.jpg is uploading right now \u2014 kept both instead of replacing"),
                           QStringLiteral("RQ7 imported x-1.jpg"),
                           QStringLiteral("RQ7 import: x.jpg already waiting \u2014 added as x-1.jpg")}));
    f.gate.release();
    // The dropped copy goes up in the pass that sent the others or in the next
    // one, whichever a busy machine gives: both end with all four done.
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() >= 3; }));
    f.clock.advance(3s);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 4 && !queue.isProcessing(); }));
}

// Lets a test start an import without waiting for it and see its end when result gets a value. The
// sources are taken by value so that the coroutine owns them after the call returns; queue and
// result are references and must outlive it.
QCoro::Task<> importInto(RQ7UploadQueue &queue, QStringList sources, std::optional<RQ7ImportResult> &result)
{
    result = co_await queue.importFiles(std::move(sources));
}

// Covers the gap between planning an import and carrying it out: the name is free to replace at
// first, and being sent by the time the copy is ready.
TEST(RQ7UploadQueueJobs, AReplaceFallsBackToDuplicateWhenTheFileStartsUploadingBeforeTheCommit)
{
    UploadFixture f;
    writeBytes(f.forUpload + QStringLiteral("/x.jpg"), "waiting photo");
    writeBytes(f.sources + QStringLiteral("/x.jpg"), "dropped photo");
    auto config = f.serverConfig();
    config.importCollision = RQ7ImportCollision::Replace;
    auto &queue = f.make(config);
    f.listAndSettle(); // paused: x.jpg waits and is not being sent
    std::optional<RQ7ImportResult> result;
    {
        HeldPool pool;
        // The listing first, then the import's copy: x.jpg starts uploading
        // once the listing is applied, after the import planned to replace it
        // and before it commits.
        queue.setRunning(true);
        auto importing = importInto(queue, {f.sources + QStringLiteral("/x.jpg")}, result);
        pool.release();
        // Waits inside the block, so the pool keeps its single thread until the import has
        // finished.
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    }
    EXPECT_EQ(result->busyFellBackToDuplicate, QStringList{QStringLiteral("x.jpg")});
    EXPECT_TRUE(result->replaced.isEmpty());
    ASSERT_EQ(result->imported.size(), 1);
    EXPECT_EQ(QFileInfo(result->imported.first()).fileName(), QStringLiteral("x-1.jpg"));
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/x.jpg")), "waiting photo") << "the file being sent is untouched";
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/x-1.jpg")), "dropped photo");
    f.gate.release();
    f.clock.advance(3s);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 2 && !queue.isProcessing(); }));
}

// Holds one listing while an upload finishes and an import arrives, then checks that applying the
// older listing undoes neither.
TEST(RQ7UploadQueueListing, AnImportAndACompletionWhileAListingIsOutOutliveItsOlderView)
{
    UploadFixture f;
    // Separate from the server's gate, so that the upload can finish while the listing is still
    // held.
    Gate listingGate;
    // Off at first, so that the earlier listings run through; the test turns it on just before the
    // one it wants to stop.
    std::atomic<bool> holdListing{false};
    std::atomic<bool> listingHeld{false};
    writeBytes(f.forUpload + QStringLiteral("/sent.jpg"), "photo");
    writeBytes(f.sources + QStringLiteral("/new.jpg"), "dropped");
    auto config = f.serverConfig();
    config.stableSeconds = 60; // only sent.jpg is ever old enough to go up
    config.scanIntervalSeconds = 3600; // every listing is the test's own
    // The hook runs as part of a listing. It raises listingHeld before it blocks, which tells the
    // test that the listing has really got there.
    auto &queue = f.make(config, [&] {
        if (!holdListing)
            return;
        listingHeld = true;
        listingGate.pass();
    });
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
    // One second more than the 60 required, so sent.jpg has held long enough. Files written later
    // are first seen with the clock standing still and cannot become stable.
    f.clock.advance(61s);
    queue.requestRelist();
    ASSERT_TRUE(waitFor([&] { return f.rowSummary() == QStringList{QStringLiteral("sent.jpg uploading")}; }))
        << f.rowSummary().join(u'|').toStdString() << "\n" << f.lines.join(u'\n').toStdString();

    // More than 200 new files, so the held listing rebuilds the index from
    // what it read rather than applying its changes one by one.
    for (int i = 0; i < 201; ++i)
        writeBytes(f.forUpload + QStringLiteral("/w%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "w");
    holdListing = true;
    queue.requestRelist();
    ASSERT_TRUE(waitFor([&] { return listingHeld.load(); }));

    // While the listing is out, sent.jpg finishes and new.jpg is imported.
    f.gate.release();
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1; }));
    const RQ7ImportResult imported = await(queue.importFiles({f.sources + QStringLiteral("/new.jpg")}));
    ASSERT_EQ(imported.imported.size(), 1);
    listingGate.release();
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));

    const QStringList rows = f.rowSummary();
    // 201 new files, the imported new.jpg and the finished row of sent.jpg make 203.
    EXPECT_EQ(rows.size(), 203) << rows.mid(0, 3).join(u'|').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("new.jpg queued"))) << "an import is kept by an older listing";
    EXPECT_EQ(rows.filter(QStringLiteral("sent.jpg")).join(u'|').toStdString(), "sent.jpg done")
        << "a finished upload is not brought back by an older listing";
    // Only sent.jpg was ever old enough, so a second request would mean that it had been sent
    // again or that a fresh file went up too early.
    EXPECT_EQ(f.server.requestCount(), 1);
    EXPECT_TRUE(f.linesStartingWith(QStringLiteral("RQ7 FAIL")).isEmpty()) << f.lines.join(u'\n').toStdString();
}

} // namespace

namespace {

// A plain rename cannot cross file systems, so the file has to be copied into done and then
// removed from its old place.
TEST(RQ7UploadQueueJobs, AMoveToAnotherFileSystemCopiesThenRemoves)
{
    UploadFixture f;
    const SeparateFileSystem memory(f.forUpload);
    // Not every machine can provide a second file system; the test is then skipped, as a move
    // within one would not show anything new.
    if (!memory.isValid())
        GTEST_SKIP() << "no second file system to move to";
    f.gate.release();
    writeBytes(f.forUpload + QStringLiteral("/day/a.jpg"), "photo");
    auto config = f.serverConfig();
    config.doneFolder = QUrl::fromLocalFile(memory.path());
    auto &queue = f.make(config);
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 1; }));
    EXPECT_EQ(readBytes(memory.path() + QStringLiteral("/day/a.jpg")), "photo");
    EXPECT_FALSE(QFile::exists(f.forUpload + QStringLiteral("/day/a.jpg")));
    // Hidden files are included in the list, so a temporary copy left under a dotted name would be
    // noticed too.
    EXPECT_EQ(QDir(memory.path() + QStringLiteral("/day")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.jpg")});
}

} // namespace

namespace {

// One photo more than the limit is sent, so exactly one finished row must drop out, while the
// waiting movie stays at the top.
TEST(RQ7UploadQueueJobs, RecentlyDoneKeepsTheNewestHundredAfterTheWaitingRows)
{
    UploadFixture f;
    f.gate.release();
    for (int i = 0; i < 101; ++i)
        writeBytes(f.forUpload + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "p");
    writeBytes(f.forUpload + QStringLiteral("/zz.mp4"), "waits for its thumbnail");
    auto config = f.serverConfig();
    config.maxConcurrentPhotos = 8;
    auto &queue = f.make(config);
    queue.setRunning(true);
    // Counts requests, because the finished list stops growing at 100 and cannot tell when the
    // last photo is through. The longer limit allows for the number of uploads.
    ASSERT_TRUE(waitFor([&] { return f.server.requestCount() == 101 && !queue.isProcessing(); }, 120s));
    ASSERT_EQ(queue.recentlyDone().size(), 100);
    // One waiting movie and the 100 finished rows that were kept.
    ASSERT_EQ(queue.rows().size(), 101);
    EXPECT_EQ(queue.rows().first().fileName, QStringLiteral("zz.mp4"));
    EXPECT_EQ(queue.rows().mid(1), queue.recentlyDone());
    EXPECT_EQ(f.rowSummary().last(), queue.recentlyDone().last().fileName + QStringLiteral(" done"));
}

} // namespace
