/*
 * Checks how rows waiting for the other half of a movie and thumbnail pair get flagged, and how a
 * missing thumbnail is made from the movie itself. The Watch fixture gives the class its rows, a
 * relist callback, a log and a manual clock, so a test sets rows, moves the clock, lets a pass run
 * and reads the flags. Making a thumbnail takes real time whatever the manual clock says, so the
 * test that starts it through the watch waits for its effects. The last two tests call
 * makeThumbnail directly and compare the folder's contents afterwards.
 */
#include "QuilRQ7Upload/RQ7HalfPairWatch.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/ReadOnlyFolder.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Flag = RQ7HalfPairFlag;
using Result = RQ7HalfPairWatch::ThumbnailResult;

// The id is the path as given, and flagAfter looks flags up by that same path. Any kind other than
// Movie waits for a movie.
RQ7UploadItem waiting(const QString &path, RQ7ItemKind kind)
{
    RQ7UploadItem item;
    item.id = path;
    item.fileName = QFileInfo(path).fileName();
    item.kind = kind;
    item.state = RQ7ItemState::of(kind == RQ7ItemKind::Movie ? RQ7ItemState::Kind::WaitingForThumbnail
                                                             : RQ7ItemState::Kind::WaitingForMovie);
    return item;
}

// QFile can set a date only on an open file, and ReadWrite keeps the contents, where WriteOnly
// alone would truncate the movie. A failed ASSERT here returns from this helper only, so the
// calling test runs on, already marked as failed.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Hidden files are listed too, so a leftover temporary with a leading dot would show up in the
// exact comparisons below.
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// A watch over rows the test sets, on a clock that starts at the real time
// (the files' own dates are real).
struct Watch {
    QTemporaryDir folder;
    ManualClock clock{QDateTime::currentDateTime()};
    QList<RQ7UploadItem> rows;
    int relists = 0;
    QStringList lines;
    // Held by pointer so that the destructor can end the watch before it drains the thread pool.
    std::unique_ptr<RQ7HalfPairWatch> watch;

    Watch()
    {
        watch = std::make_unique<RQ7HalfPairWatch>(
            [this] { return rows; }, [this] { ++relists; },
            [this](RQ7UploadLogLevel level, const QString &line) {
                // Error lines start with "E ", lines of every other level with "I ", so the tests
                // can check level and text in one string.
                lines << (level == RQ7UploadLogLevel::Error ? QStringLiteral("E ") : QStringLiteral("I ")) + line;
            },
            clock);
    }
    // The order matters: the watch goes first, then the pool finishes its jobs, then events
    // already posted are delivered. All this happens before the members are destroyed, so the
    // folder still exists while a job may be writing in it.
    ~Watch()
    {
        watch.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
    }
    // Writes a one-byte file that is no playable movie, dated relative to the manual clock. The
    // default of 100 s in the past leaves the time since the row was first seen as the only thing
    // that delays a flag.
    QString file(const QString &name, qint64 modifiedSecondsFromNow = -100)
    {
        const QString path = writeFile(folder.filePath(name), "x");
        setModified(path, clock.now().addSecs(modifiedSecondsFromNow));
        return path;
    }
    // Moves the clock and then runs one pass by hand, so steps add up over calls and 0s means a
    // pass at the present time. The result is nullopt when the path has no flag.
    std::optional<Flag> flagAfter(std::chrono::seconds step, const QString &path)
    {
        clock.advance(step);
        watch->refreshHalfPairs();
        const auto &flags = watch->halfPairFlags();
        return flags.contains(path) ? std::optional(flags.value(path)) : std::nullopt;
    }
};

TEST(RQ7HalfPairWatch, AHalfPairIsFlaggedThirtySecondsAfterItWasSeenAndLastChanged)
{
    struct Case {
        const char *what;
        qint64 modified; // seconds from the first pass
        std::chrono::seconds notYet;
        // Both times count from the first pass, not from each other.
        std::chrono::seconds flagged;
    };
    // The 30 s run from the later of the first sighting and the file's date. Seen at 0 and dated
    // -100, a file is flagged at 30; dated 20 it is flagged at 50, and dated 100 at 130.
    const Case cases[] = {
        {"an old file", -100, 29s, 30s},
        {"a file still growing", 20, 49s, 50s},
        {"a file dated ahead of the clock", 100, 129s, 130s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Watch w;
        const QString thumb = w.file(QStringLiteral("A_1.mp4.jpg"), c.modified);
        w.rows = {waiting(thumb, RQ7ItemKind::MovieThumbnail)};
        EXPECT_EQ(w.flagAfter(0s, thumb), std::nullopt);
        EXPECT_EQ(w.flagAfter(c.notYet, thumb), std::nullopt);
        // Only the difference is added, because the clock already stands at notYet: 30 s - 29 s =
        // 1 s.
        EXPECT_EQ(w.flagAfter(c.flagged - c.notYet, thumb), Flag::Incomplete);
        // A thumbnail only waits: nothing is made for it.
        EXPECT_EQ(namesIn(w.folder.path()), QStringList{QStringLiteral("A_1.mp4.jpg")});
    }
}

TEST(RQ7HalfPairWatch, ARowThatStopsWaitingIsForgottenAndStartsAfreshWhenItWaitsAgain)
{
    Watch w;
    const QString thumb = w.file(QStringLiteral("A_1.mp4.jpg"));
    w.rows = {waiting(thumb, RQ7ItemKind::MovieThumbnail)};
    // Counts change signals: none while the row goes unflagged, then one in all, although two
    // passes end with the flag set.
    QSignalSpy changes(w.watch.get(), &RQ7HalfPairWatch::halfPairFlagsChanged);
    EXPECT_EQ(w.flagAfter(0s, thumb), std::nullopt);
    // Its movie arrives 10 s later: it is never flagged.
    w.rows.first().state = RQ7ItemState::of(RQ7ItemState::Kind::Queued);
    EXPECT_EQ(w.flagAfter(10s, thumb), std::nullopt);
    EXPECT_EQ(w.flagAfter(60s, thumb), std::nullopt);
    EXPECT_EQ(changes.size(), 0);

    w.rows.first().state = RQ7ItemState::of(RQ7ItemState::Kind::WaitingForMovie);
    // The row was first seen 70 s ago by now, so a wait carried over from before would be flagged
    // in this pass.
    EXPECT_EQ(w.flagAfter(0s, thumb), std::nullopt);
    EXPECT_EQ(w.flagAfter(29s, thumb), std::nullopt);
    EXPECT_EQ(w.flagAfter(1s, thumb), Flag::Incomplete);
    // An unchanged pass does not reassign the flags.
    EXPECT_EQ(w.flagAfter(2s, thumb), Flag::Incomplete);
    EXPECT_EQ(changes.size(), 1);
}

TEST(RQ7HalfPairWatch, TheWatchMakesAMissingThumbnailOnceAndMarksAFailure)
{
    Watch w;
    const QString movie = MediaFixtures::makeMovie(w.folder.path(), QStringLiteral("A_1.mp4"),
                                                   MovieRecipe::sized(160, 120, 0.5, false));
    setModified(movie, w.clock.now().addSecs(-100));
    // Its single byte can't be decoded, so this movie is the one that fails.
    const QString broken = w.file(QStringLiteral("B_1.mp4"));
    w.rows = {waiting(movie, RQ7ItemKind::Movie), waiting(broken, RQ7ItemKind::Movie)};
    // From here the passes come from moving the clock; this test never calls refreshHalfPairs
    // itself.
    w.watch->start();
    w.clock.advance(RQ7HalfPairWatch::kPassInterval);
    w.clock.advance(30s);
    // Two log lines are expected for the two movies, one made and one failed, but only one relist.
    ASSERT_TRUE(waitFor([&] { return w.relists == 1 && w.lines.size() == 2; }));
    EXPECT_TRUE(QFile::exists(movie + QStringLiteral(".jpg")));
    EXPECT_TRUE(w.lines.contains(QStringLiteral("I made a thumbnail for A_1.mp4 (it had none after 30 s)")));
    // Only the start of the line is compared, as the reason after the colon is not fixed here.
    EXPECT_TRUE(w.lines.filter(QStringLiteral("E can't make a thumbnail for B_1.mp4: ")).size() == 1)
        << w.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.watch->halfPairFlags().value(broken), Flag::CantMakeThumbnail);

    // Later passes keep the mark and make no second attempt.
    w.clock.advance(RQ7HalfPairWatch::kPassInterval);
    w.clock.advance(RQ7HalfPairWatch::kPassInterval);
    EXPECT_EQ(w.watch->halfPairFlags().value(broken), Flag::CantMakeThumbnail);
    // Gives a wrongly started second attempt time to finish and log its line before the lines are
    // counted again.
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.lines.size(), 2);
}

TEST(RQ7HalfPairWatch, MakesAnUprightFittedThumbnailOfTheFrameAtOneSecond)
{
    QTemporaryDir folder;
    struct Case {
        const char *what;
        MovieRecipe recipe;
        QSize size;
        // A negative value skips the counter check, as for the scaled-down wide movie.
        int frame; // the burnt-in frame counter
    };
    MovieRecipe turned = MovieRecipe::counter(2, 1);
    turned.audio = false;
    turned.rotationDegrees = 90;
    MovieRecipe plain = turned;
    plain.rotationDegrees = 0;
    MovieRecipe shortOne = MovieRecipe::counter(0.5, 1);
    shortOne.audio = false;
    MovieRecipe wide = MovieRecipe::sized(1600, 100, 0.2, false);
    // A quarter turn swaps 160x120 to 120x160. The half-second clip has no frame at one second, so
    // frame 0 is expected. The wide one shrinks by 1280/1600 = 0.8, which takes its height from
    // 100 to 80.
    const Case cases[] = {
        {"plain", plain, QSize(160, 120), 30},
        {"turned by its display matrix", turned, QSize(120, 160), 30},
        {"shorter than a second", shortOne, QSize(160, 120), 0},
        {"larger than the limit", wide, QSize(1280, 80), -2},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, since they all use the name clip.mp4 and an earlier
        // thumbnail would count as already there.
        const QString sub = folder.filePath(QString::number(++n));
        QDir().mkpath(sub);
        const QString movie = MediaFixtures::makeMovie(sub, QStringLiteral("clip.mp4"), c.recipe);
        EXPECT_EQ(RQ7HalfPairWatch::makeThumbnail(movie), Result::of(Result::Kind::Made));
        EXPECT_EQ(namesIn(sub), (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip.mp4.jpg")}));
        const QImage image(movie + QStringLiteral(".jpg"));
        EXPECT_EQ(image.size(), c.size);
        if (c.frame >= 0) {
            EXPECT_EQ(MediaFixtures::readFrameCounter(image), c.frame);
        }
    }
}

TEST(RQ7HalfPairWatch, AThumbnailInAnyCaseIsAlreadyThereAndFailuresLeaveNothingBehind)
{
    QTemporaryDir folder;
    const QString movie = MediaFixtures::makeMovie(folder.path(), QStringLiteral("clip.mp4"),
                                                   MovieRecipe::sized(160, 120, 0.5, false));
    for (const char *name : {"clip.mp4.JPG", "clip.mp4.jpeg", "clip.mp4.JPEG"}) {
        SCOPED_TRACE(name);
        // The content is no image: the name alone decides that a thumbnail exists.
        const QString thumbnail = writeFile(folder.filePath(QString::fromUtf8(name)), "theirs");
        EXPECT_TRUE(RQ7HalfPairWatch::hasThumbnail(folder.path(), QStringLiteral("clip.mp4")));
        EXPECT_EQ(RQ7HalfPairWatch::makeThumbnail(movie), Result::of(Result::Kind::AlreadyThere));
        EXPECT_EQ(namesIn(folder.path()).size(), 2);
        // Removed so that the next spelling is tested alone.
        QFile::remove(thumbnail);
    }

    const QString broken = MediaFixtures::makeNonMovie(folder.path(), QStringLiteral("broken.mp4"));
    const Result failed = RQ7HalfPairWatch::makeThumbnail(broken);
    EXPECT_EQ(failed.kind, Result::Kind::Failed);
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_EQ(namesIn(folder.path()), (QStringList{QStringLiteral("broken.mp4"), QStringLiteral("clip.mp4")}));

    const QString locked = folder.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The movie has to be written before the folder is made read-only.
    const QString lockedMovie = MediaFixtures::makeMovie(locked, QStringLiteral("clip.mp4"),
                                                         MovieRecipe::sized(160, 120, 0.5, false));
    {
        // The braces limit this object's life to the one call. Where a folder can't be made
        // read-only, the skip leaves the whole test, including the check after the block.
        const ReadOnlyFolder readOnly(locked);
        if (!readOnly.isActive())
            GTEST_SKIP() << "no way to make a folder read-only here";
        EXPECT_EQ(RQ7HalfPairWatch::makeThumbnail(lockedMovie), Result::failed(QStringLiteral("can't write in locked")));
    }
    EXPECT_EQ(namesIn(locked), QStringList{QStringLiteral("clip.mp4")});
}

} // namespace
