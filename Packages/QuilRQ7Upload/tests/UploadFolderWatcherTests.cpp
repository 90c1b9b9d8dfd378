/*
 * Tests the folder watcher with real file system events but a manual clock. Whatever the operating
 * system reports, such as a new file or a vanished folder, is awaited in real time with waitFor;
 * the quiet period of 750 ms and the retry of 2 s pass only when a test advances the clock. A test
 * therefore has to wait until an event has been noticed before it advances, or the period would be
 * counted from the wrong moment.
 */
#include "QuilRQ7Upload/UploadFolderWatcher.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// A failed ASSERT leaves only this function, not the calling test. The file is closed on return.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The watcher is declared last and so destroyed first, while the clock and the counter that it
// uses still exist.
struct WatcherFixture {
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("forUpload"));
    ManualClock clock;
    int calls = 0;
    std::unique_ptr<UploadFolderWatcher> watcher;

    // Separate from construction, so that a test decides whether the folder exists when watching
    // starts. The callback holds the fixture's address, so the fixture must not be moved
    // afterwards.
    void watch() { watcher = std::make_unique<UploadFolderWatcher>(folder, [this] { ++calls; }, 750ms, 2s, clock); }
};

TEST(UploadFolderWatcher, ABurstOfFilesGivesOneCallbackAfterTheQuietPeriod)
{
    WatcherFixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.watch();
    ASSERT_TRUE(f.watcher->isArmed());
    for (int i = 0; i < 5; ++i)
        touch(f.folder + QStringLiteral("/A_%1.jpg").arg(i));
    ASSERT_TRUE(test::waitFor([&] { return f.watcher->isFirePending(); }));
    f.clock.advance(400ms); // within the half second of the burst
    for (int i = 5; i < 10; ++i)
        touch(f.folder + QStringLiteral("/A_%1.jpg").arg(i));
    // The later events restart the quiet period.
    ASSERT_TRUE(test::waitFor([&] { return f.watcher->lastEventAt() == f.clock.steadyNow(); }));
    // The clock now stands at 1100 ms. Counted from the first burst the callback would have been
    // due at 750 ms; counted from the second, at 400 ms, it is due at 1150 ms, which the next 50
    // ms reach.
    f.clock.advance(700ms);
    EXPECT_EQ(f.calls, 0);
    f.clock.advance(50ms);
    EXPECT_EQ(f.calls, 1);
    f.clock.advance(10s);
    EXPECT_EQ(f.calls, 1);
}

TEST(UploadFolderWatcher, AMissingFolderIsWatchedOnceItIsMade)
{
    WatcherFixture f;
    f.watch();
    EXPECT_FALSE(f.watcher->isArmed());
    f.clock.advance(2s);
    f.clock.advance(2s);
    EXPECT_FALSE(f.watcher->isArmed());
    EXPECT_EQ(f.calls, 0);

    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.clock.advance(2s); // the next retry opens it
    EXPECT_TRUE(f.watcher->isArmed());
    // Opening the folder starts a quiet period of its own, though no file was added: one callback
    // follows 750 ms later. Files already there when the watch begins would raise no event.
    EXPECT_EQ(f.calls, 0);
    f.clock.advance(750ms);
    EXPECT_EQ(f.calls, 1);
    f.clock.advance(10s);
    EXPECT_EQ(f.calls, 1);
}

TEST(UploadFolderWatcher, AFolderRenamedAwayAndMadeAgainIsWatchedAgain)
{
    WatcherFixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.watch();
    ASSERT_TRUE(QDir().rename(f.folder, f.root.filePath(QStringLiteral("away"))));
    ASSERT_TRUE(test::waitFor([&] { return !f.watcher->isArmed(); }));
    f.clock.advance(750ms); // the change itself
    EXPECT_EQ(f.calls, 1);
    f.clock.advance(2s);
    EXPECT_FALSE(f.watcher->isArmed());
    // What happens in the renamed folder is no longer heard.
    touch(f.root.filePath(QStringLiteral("away/B_1.jpg")));

    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.clock.advance(2s);
    EXPECT_TRUE(f.watcher->isArmed());
    f.clock.advance(750ms);
    // One call for the folder's disappearance and one for its return; the file written into the
    // renamed folder has added none.
    EXPECT_EQ(f.calls, 2);

    // A folder deleted outright is retried the same way.
    ASSERT_TRUE(QDir(f.folder).removeRecursively());
    ASSERT_TRUE(test::waitFor([&] { return !f.watcher->isArmed(); }));
    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.clock.advance(2s); // the deletion is heard, then the retry finds the new folder
    // This single advance covers two deadlines: the callback for the deletion after 750 ms, then
    // the retry at 2 s. The retry starts a new quiet period, which gives the fourth call.
    EXPECT_EQ(f.calls, 3);
    EXPECT_TRUE(f.watcher->isArmed());
    f.clock.advance(750ms);
    EXPECT_EQ(f.calls, 4);
}

TEST(UploadFolderWatcher, NothingRunsAfterStop)
{
    WatcherFixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder));
    f.watch();
    touch(f.folder + QStringLiteral("/A_1.jpg"));
    ASSERT_TRUE(test::waitFor([&] { return f.watcher->isFirePending(); }));
    // Stopped while a callback is pending, which must be dropped and not delivered late.
    f.watcher->stop();
    EXPECT_FALSE(f.watcher->isArmed());
    f.clock.advance(10s);
    EXPECT_EQ(f.calls, 0);

    // A stopped watcher of a missing folder never opens it again.
    WatcherFixture missing;
    missing.watch();
    missing.watcher->stop();
    ASSERT_TRUE(QDir().mkpath(missing.folder));
    missing.clock.advance(10s);
    EXPECT_FALSE(missing.watcher->isArmed());
    EXPECT_EQ(missing.calls, 0);
}

} // namespace
