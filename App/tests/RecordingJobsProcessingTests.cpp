/*
 * Runs finished takes through the job manager over temporary folders and checks what is left on
 * disk, on the bus, in the log and in the status texts. A take goes in through finishRecording()
 * or through a ticket left from before, is composed, placed as a master with its thumbnail,
 * announced and copied for upload. The failure tests break one of these steps, check that take and
 * ticket survive, then mend the cause and expect the job to finish. Retries within one manager are
 * driven by a manual clock, which may be advanced only once the manager sleeps on it.
 */
#include "JobsFixture.h"

#include "Jobs/RecordingJobs.h"
#include "Common/PlayButtonOverlay.h"
#include "Jobs/StationBus.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/mount.h>

using quil::test::readFile;
using quil::test::writeFile;

using namespace quil;
using namespace quil::test;
using State = RecordingJob::State;

namespace {

const QString kMessage = StationBus::kMessageName;
const QString kNotice = QStringLiteral("NotificationQuilVideoThumbnailCompleted");

// The size and the flat colour are what the placement test looks for later. A failed save is
// recorded as a test failure but returns from this helper only, so the calling test goes on.
void writeJpeg(const QString &path, QColor color)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "JPEG"));
}

// Processes one finished take to its end.
void runToTheEnd(RecordingJobs &jobs, const RecordingJob &job)
{
    // The queue is started before the take is handed over. An empty snapshot alone would not prove
    // the end, as it can also be empty before the work begins; hence the wait for a started queue
    // and a result text as well.
    jobs.start();
    jobs.finishRecording(job);
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && jobs.lastResultText(); }, 60s));
}

} // namespace

// The whole path of one good take: files under their final names, the upload copy, the cleaned
// working folder, the two bus notifications and the log lines.
TEST(RecordingJobsProcessing, ATakeBecomesAnAnnouncedMasterWithItsUploadCopyAndNoWorkingFiles)
{
    JobsFixture f;
    BusPeer peer;
    // Both names are observed before the job starts, so nothing sent on the way is missed.
    peer.observe(kMessage);
    peer.observe(kNotice);
    LogCapture log;
    RecordingJobs jobs(f.setup());
    // Counts the changes of the saved master's address: one take must give exactly one.
    QSignalSpy masters(&jobs, &RecordingJobs::lastSavedMasterURLChanged);
    const RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("myRecordedMovie_1.mp4")));
    runToTheEnd(jobs, job);

    const QString master = f.dayFolder() + QStringLiteral("/A1_m001.mp4");
    EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4"));
    EXPECT_EQ(jobs.lastSavedMasterURL(), QUrl::fromLocalFile(master));
    EXPECT_EQ(masters.count(), 1);
    EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
    EXPECT_NEAR(movieSeconds(master), 1.0, 0.2);
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads),
              (QStringList{QStringLiteral("day1/A1_m001.mp4"), QStringLiteral("day1/A1_m001.mp4.jpg")}));
    // The upload is compared byte for byte with the master, so a cut-off copy would not pass for a
    // good one.
    EXPECT_EQ(readFile(f.uploads + QStringLiteral("/day1/A1_m001.mp4")), readFile(master));
    EXPECT_EQ(JobsFixture::filesBelow(f.store), QStringList()) << "take, composed output and ticket are gone";

    // The companion hears of it once, message before notice.
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 2; }));
    const auto heard = peer.received();
    EXPECT_EQ(heard[0].name, kMessage);
    EXPECT_EQ(heard[0].object, QString());
    EXPECT_EQ(heard[0].userInfo, (QVariantMap{{QStringLiteral("action"), QStringLiteral("statusMovieThumbnailCreated")},
                                              {QStringLiteral("senderApp"), QStringLiteral("Quil-Video.app")}}));
    EXPECT_EQ(heard[1].name, kNotice);
    // The notice carries the process id of the sender as its object, while the message before it
    // has an empty object and puts its content in the user info.
    EXPECT_EQ(heard[1].object, QString::number(QCoreApplication::applicationPid()));

    const QStringList camera = log.messages(QStringLiteral("camera"));
    EXPECT_TRUE(camera.contains(QStringLiteral("Saved master + thumbnail [A1_m001.mp4]")));
    EXPECT_TRUE(camera.contains(QStringLiteral("Deleted working movie [myRecordedMovie_1.mp4]")));
    EXPECT_TRUE(log.messages(QStringLiteral("upload"))
                    .contains(QStringLiteral("Copied for upload [A1_m001.mp4] f=rq7 → ") + f.uploads + QStringLiteral("/day1")));
}

// Progress is read from the status line as it changes, not from the engine, so this covers the way
// from composing to the text shown.
TEST(RecordingJobsProcessing, TheStatusLineShowsHowFarTheBuiltInEngineHasComposed)
{
    JobsFixture f;
    RecordingJobs jobs(f.setup());
    QStringList lines;
    QObject::connect(&jobs, &RecordingJobs::statusLineChanged, [&] { lines << jobs.statusLine().value_or(QString()); });
    runToTheEnd(jobs, f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4"))));

    const QRegularExpression shown(QStringLiteral("^Processing A1… (\\d+)%$"));
    // Lines of another form, such as the final result, do not match and are left out. From
    // "Processing A1… 40%" the number 40 is taken.
    QList<int> percents;
    for (const QString &line : lines) {
        if (const QRegularExpressionMatch match = shown.match(line); match.hasMatch())
            percents << match.captured(1).toInt();
    }
    ASSERT_FALSE(percents.isEmpty()) << lines.join(u'|').toStdString();
    // Repeats are allowed, as in 10, 10, 35; a step back, as in 35, 10, fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << lines.join(u'|').toStdString();
    EXPECT_LE(percents.last(), 100);
    EXPECT_EQ(jobs.statusLine(), QStringLiteral("Saved: A1_m001.mp4")) << "the percent goes with the job";
}

// Without a thumbnail a master is logged but not sent to the companion. The calls go straight to
// announceSavedMaster() with paths that need no file behind them, and the queue is not started.
TEST(RecordingJobsProcessing, AMasterWithoutThumbnailIsNotAnnounced)
{
    JobsFixture f;
    BusPeer peer;
    peer.observe(kMessage);
    peer.observe(kNotice);
    LogCapture log;
    RecordingJobs jobs(f.setup());
    const QString master = f.dayFolder() + QStringLiteral("/NoID_m001.mp4");
    jobs.announceSavedMaster(QUrl::fromLocalFile(master), false);
    jobs.announceSavedMaster(QUrl::fromLocalFile(f.dayFolder() + QStringLiteral("/B_m001.mp4")), true);
    // Only the second is heard: the first would have arrived before it.
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 2; }));
    EXPECT_EQ(peer.received()[0].userInfo.value(QStringLiteral("action")), QStringLiteral("statusMovieThumbnailCreated"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Saved master WITHOUT thumbnail [") + master + u']'));

    // With the companion interface off, nothing goes out at all.
    f.defaults.set(QStringLiteral("prefInterfaceWithQuil"), false);
    // The setting is changed while the same manager lives on, so it is looked up again for an
    // announcement. Removing it brings back the default, which is on. B gave two notifications and
    // D gives two more, which makes 4, with none from C.
    jobs.announceSavedMaster(QUrl::fromLocalFile(f.dayFolder() + QStringLiteral("/C_m001.mp4")), true);
    f.defaults.remove(QStringLiteral("prefInterfaceWithQuil"));
    jobs.announceSavedMaster(QUrl::fromLocalFile(f.dayFolder() + QStringLiteral("/D_m001.mp4")), true);
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 4; }));
    EXPECT_EQ(peer.received().size(), 4);
}

// One row of the placement table: what lies in the folders beforehand, and what is expected after.
struct PlacementCase {
    const char *name;
    RecordingJobs::Placement placement;
    // Whether the engine left a picture beside its output; if not, no thumbnail path is passed at
    // all.
    bool engineThumbnail;
    bool oldPair;        // a master and thumbnail already under the final names
    bool staleThumbnail; // only a thumbnail under the final name
    // Expected both as the return value and as the presence of the file under the final name.
    bool thumbnailInPlace;
};

// Drives saveMasterFiles() directly, without a queue. The rule behind the rows is that a thumbnail
// under the final name belongs to the movie beside it: an old one is replaced or removed, and not
// left next to a new master.
TEST(RecordingJobsProcessing, PlacingMasterAndThumbnail)
{
    using P = RecordingJobs::Placement;
    const PlacementCase cases[] = {
        {"new take with thumbnail", P::NewName, true, false, false, true},
        {"new take without thumbnail", P::NewName, false, false, false, false},
        {"stale thumbnail is replaced", P::NewName, true, false, true, true},
        {"stale thumbnail never pairs with a new master", P::NewName, false, false, true, false},
        {"overwrite replaces the pair", P::Overwrite, true, true, false, true},
        {"overwrite without thumbnail drops the old one", P::Overwrite, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JobsFixture f;
        QDir().mkpath(f.dayFolder());
        const QString master = f.dayFolder() + QStringLiteral("/A_m001.mp4");
        const QString thumbnail = master + QStringLiteral(".jpg");
        const QString output = f.store + QStringLiteral("/processed_take.mp4");
        // Plain text is enough for the movie, since placing moves the file without decoding it.
        // The different texts tell new from old.
        writeFile(output, "new movie");
        std::optional<QString> engineThumbnail;
        if (c.engineThumbnail) {
            engineThumbnail = output + QStringLiteral(".jpg");
            writeJpeg(*engineThumbnail, Qt::blue);
        }
        if (c.oldPair)
            writeFile(master, "old movie");
        // Old thumbnails are red and the engine's is blue, so the colour of the placed one shows
        // where it came from.
        if (c.oldPair || c.staleThumbnail)
            writeJpeg(thumbnail, Qt::red);

        // The result says whether a thumbnail now lies beside the master, not whether the master
        // was placed; a failure to place the master throws, as the next test shows.
        EXPECT_EQ(RecordingJobs::saveMasterFiles(master, f.store, output, engineThumbnail,
                                                 PlayButtonOverlay::pictureURL(), c.placement), c.thumbnailInPlace);
        EXPECT_EQ(readFile(master), QByteArray("new movie"));
        EXPECT_EQ(QFile::exists(thumbnail), c.thumbnailInPlace);
        if (c.thumbnailInPlace) {
            const QImage placed(thumbnail);
            EXPECT_EQ(placed.size(), QSize(320, 240));
            // Near the corner the picture is plain blue, about (0, 0, 255), where the old red one
            // would have almost no blue. In the middle, red above 200 can come only from the play
            // button, as the blue below it has none. JPEG shifts colours a little, so limits are
            // used and not exact values.
            EXPECT_GT(qBlue(placed.pixel(2, 2)), 200) << "the engine's picture, not the old one";
            EXPECT_GT(qRed(placed.pixel(160, 120)), 200) << "the play button is drawn in the middle";
        }
        // Staged in the working folder (same volume), and nothing left there.
        EXPECT_EQ(JobsFixture::filesBelow(f.store).filter(QStringLiteral(".part")), QStringList());
        EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()).filter(QStringLiteral(".part")), QStringList());
    }
}

// With NewName an existing master is a conflict and not something to replace. The call throws
// before it changes either file of the old pair.
TEST(RecordingJobsProcessing, AFailedNewNameKeepsTheOldPairWhole)
{
    JobsFixture f;
    QDir().mkpath(f.dayFolder());
    const QString master = f.dayFolder() + QStringLiteral("/A_m001.mp4");
    writeFile(master, "someone else's movie");
    writeJpeg(master + QStringLiteral(".jpg"), Qt::red);
    const QString output = f.store + QStringLiteral("/processed_take.mp4");
    writeFile(output, "new movie");
    // A new take never replaces a movie that appeared under its name meanwhile.
    EXPECT_THROW(RecordingJobs::saveMasterFiles(master, f.store, output, std::nullopt, std::nullopt,
                                                RecordingJobs::Placement::NewName),
                 std::exception);
    EXPECT_EQ(readFile(master), QByteArray("someone else's movie"));
    EXPECT_TRUE(QFile::exists(master + QStringLiteral(".jpg")));
    // The composed output is still there for another attempt, and the list holds nothing else, so
    // no staged file stays behind.
    EXPECT_EQ(JobsFixture::filesBelow(f.store), QStringList{QStringLiteral("processed_take.mp4")});
}

// Builds by hand the state of a job stopped between placing its master and placing its thumbnail,
// then lets a new manager pick it up from the ticket.
TEST(RecordingJobsProcessing, AResumedJobWithItsMasterSavedIsNotComposedAgain)
{
    JobsFixture f;
    QDir().mkpath(f.dayFolder());
    RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4")));
    const QString master = f.dayFolder() + QStringLiteral("/A1_m001.mp4");
    // The take itself serves as the finished master, so a real movie lies under the final name.
    QFile::copy(job.rawURL.toLocalFile(), master);
    // The path in the ticket is what tells the manager that composing is done; the remaining steps
    // start from this file.
    job.savedMasterPath = master;
    // Stopped after the master was placed: its thumbnail is still staged.
    writeJpeg(RecordingJobs::stagingNames(master, f.store).thumbnail, Qt::blue);
    // Written after the path was set, so the ticket holds it. The Processing state is what a
    // manager leaves when it is stopped in the middle of a job.
    f.leaveTicket(job, 1, State::Processing);

    BusPeer peer;
    peer.observe(kMessage);
    LogCapture log;
    RecordingJobs jobs(f.setup());
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && jobs.lastResultText(); }, 60s));
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(
        QStringLiteral("A1 #1 master already saved [A1_m001.mp4] — finishing upload copy / clean-up")));
    EXPECT_TRUE(log.messages(QStringLiteral("pipeline")).isEmpty()) << "nothing composed";
    EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
    EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4"));
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads).size(), 2);
    // One notification and not two, because the peer observes the message here and not the notice.
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 1; })) << "the placed thumbnail is announced";
}

// A failure must survive the manager: the first one fails for want of a script and goes, and a
// second one has nothing but the take and its ticket to work from.
TEST(RecordingJobsProcessing, AFailedJobKeepsItsTakeAndTicketAndIsTriedAgain)
{
    JobsFixture f;
    RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4")));
    job.scriptPath = QStringLiteral("/nowhere/lumeWard.sh");
    job.pipelineDescription = QStringLiteral("script: lumeWard.sh");
    // Read before the job runs, to compare with the take after the failure.
    const QByteArray take = readFile(job.rawURL.toLocalFile());
    {
        LogCapture log;
        // Lives in a block of its own, so it is gone before the ticket is read and before a second
        // manager works on the same folders.
        RecordingJobs jobs(f.setup()); // no composing script installed
        jobs.start();
        jobs.finishRecording(job);
        ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s));
        EXPECT_EQ(jobs.lastResultText(),
                  QStringLiteral("Processing failed (A1): scriptNotFound(file:///nowhere/lumeWard.sh)"));
        EXPECT_EQ(jobs.statusLine(), QStringLiteral("Processing failed (A1): scriptNotFound(file:///nowhere/lumeWard.sh) · "
                                                    "1 failed (take kept)"))
            << jobs.statusLine().value_or(QString()).toStdString();
        // A failed job is shown in the snapshot's failed list but does not count as pending.
        EXPECT_EQ(jobs.pendingJobCount(), 0);
        EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(
            QStringLiteral("Processing failed [take.mp4] for [A1]: scriptNotFound(file:///nowhere/lumeWard.sh)")));
    }
    EXPECT_EQ(readFile(job.rawURL.toLocalFile()), take);
    // The ticket lies beside the take, under the take's full name plus ".ticket".
    const auto ticket = RecordingJob::fromTicket(readFile(job.rawURL.toLocalFile() + QStringLiteral(".ticket")));
    EXPECT_EQ(ticket.state, State::Failed);
    EXPECT_EQ(ticket.failureCount, 1);

    // Once the script is back, the next start finishes the job.
    const QString script = f.root + QStringLiteral("/lumeWard.sh");
    writeFile(script, "#!/bin/bash\nwhile [ $# -gt 0 ]; do case $1 in --outputFile) out=$2; shift;; --inputFile) in=$2; shift;; esac; shift; done\n"
                       "cp \"$in\" \"$out\"\n");
    auto setup = f.setup();
    // The job still names the script under /nowhere; the one found through the setup is what gets
    // the job done.
    setup.scriptURL = [script] { return std::optional<QString>(script); };
    RecordingJobs jobs(setup);
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && jobs.lastResultText(); }, 60s));
    // The script made no picture, so there is no pair to upload and the text says so. Trying again
    // would not bring one, and the job ends here with its ticket removed, unlike a copy that
    // failed on the folder.
    EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4 — UPLOAD COPY FAILED: no thumbnail"));
    EXPECT_FALSE(QFile::exists(job.rawURL.toLocalFile() + QStringLiteral(".ticket")));
}

// The same failure, but mended while the manager runs. Time is moved by hand, so the pause between
// tries is tested without waiting for it.
TEST(RecordingJobsProcessing, AFailedJobIsTriedAgainAfterAPauseWhileTheAppRunsAndShowsAsFailedUntilThen)
{
    JobsFixture f;
    ManualClock clock;
    RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4")));
    job.scriptPath = QStringLiteral("/nowhere/lumeWard.sh");
    job.pipelineDescription = QStringLiteral("script: lumeWard.sh");
    // Shared with the setup's lambda, which reads the value at each call. Setting it later
    // therefore works as installing the script under a running manager.
    auto script = std::make_shared<std::optional<QString>>(); // not installed yet
    auto setup = f.setup();
    setup.clock = &clock;
    setup.scriptURL = [script] { return *script; };
    // Reports 100 GiB free (100 shifted left by 30 bits), so the disk of the test machine has no
    // say and the pause is the reason for the retry.
    setup.freeSpace = [](const QString &) { return std::optional<qint64>(qint64(100) << 30); };
    LogCapture log;
    // Declared first, gone last: the event loop turns once the manager has gone.
    struct Settle { ~Settle() { JobsFixture::turnEventLoop(); } } settle;
    RecordingJobs jobs(setup);
    jobs.start();
    jobs.finishRecording(job);
    ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s));
    EXPECT_EQ(jobs.failureNotice(), QStringLiteral("1 JOB FAILED — take kept, trying again"));

    // The script is installed; within the pause nothing is tried, after it the job composes.
    const QString path = f.root + QStringLiteral("/lumeWard.sh");
    writeFile(path, "#!/bin/bash\nwhile [ $# -gt 0 ]; do case $1 in --outputFile) out=$2; shift;; --inputFile) in=$2; shift;; esac; shift; done\n"
                     "cp \"$in\" \"$out\"\n");
    *script = path;
    // The clock may be moved only when the manager sleeps on it. An advance before that would pass
    // unnoticed, and the sleep would then wait for time that does not come.
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    // One check interval is shorter than the retry pause: the manager wakes, finds the job not yet
    // due and sleeps again.
    clock.advance(RecordingJobs::kFailedJobCheckInterval);
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; })) << "checked once and asleep again";
    EXPECT_EQ(jobs.snapshot().failed.size(), 1) << "not yet: the pause has not passed";
    // Now the interval and the pause have both gone by since the failure, so the job is due at the
    // next check.
    clock.advance(RecordingJobs::kFailedJobRetryPause);
    // The old failure text stays until a new result comes, so the wait asks for a text that begins
    // with "Saved: " besides the empty lists. A result exists since the first failure, so it can
    // be dereferenced.
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().failed.isEmpty() && jobs.snapshot().isEmpty() &&
                                     jobs.lastResultText()->startsWith(QStringLiteral("Saved: ")); }, 60s))
        << jobs.statusLine().value_or(QString()).toStdString();
    EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4 — UPLOAD COPY FAILED: no thumbnail"));
    EXPECT_EQ(jobs.failureNotice(), std::nullopt);
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(QStringLiteral("Trying 1 failed job(s) again (after a pause): A1 #1")))
        << log.messages(QStringLiteral("jobs")).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(job.rawURL.toLocalFile() + QStringLiteral(".ticket")));
}

namespace {

// A small file system of its own at `folder`, gone with the guard.
class SmallVolume {
public:
    // Mounts over the folder, which has to exist already; what was in it is hidden while the mount
    // lasts. A refused mount, as without root, is only noted, and the tests ask isMounted() and
    // skip.
    SmallVolume(const QString &folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        // The option text is a temporary, which lives until the mount call has returned.
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, sizeOption(bytes).constData()) == 0;
    }
    // Unmounts only what was mounted here. The lazy form detaches the folder at once even if a
    // file on it is still open.
    ~SmallVolume()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    // A remount changes the size limit in place and keeps the files, so the take and ticket on the
    // volume are still there afterwards.
    bool grow(qint64 bytes)
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT, sizeOption(bytes).constData()) == 0;
    }

private:
    // For 8 * 1024 bytes this gives "size=8192".
    static QByteArray sizeOption(qint64 bytes) { return "size=" + QByteArray::number(bytes); }
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

// The disk is full at two different steps: in the working folder, where the composed movie is
// written, and in the masters folder, where the finished one goes. In both cases the take and
// ticket stay, and no master appears.
TEST(RecordingJobsProcessing, AFullDiskWhileComposingOrStagingKeepsTheTakeForALaterTry)
{
    struct Case {
        const char *name;
        bool working; // the working folder is full, else the masters folder
    };
    for (const Case &c : {Case{"composing", true}, Case{"staging", false}}) {
        SCOPED_TRACE(c.name);
        // Declared before the volume, so the volume is unmounted before the fixture goes.
        JobsFixture f;
        // Made outside the store, because mounting over the store would hide it and because its
        // size decides how big the volume is. For a take of 50000 bytes the working volume gets
        // 50000 + 12288 = 62288 bytes; the masters volume gets 8192 whatever the take.
        const QString take = MediaFixtures::makeMovie(f.root, QStringLiteral("take.mp4"), MovieRecipe::sized(160, 120, 1));
        const QByteArray takeBytes = readFile(take);
        // Room for the take and its ticket, but not for a composed movie beside them.
        SmallVolume volume(c.working ? f.store : f.masters, c.working ? takeBytes.size() + 12 * 1024 : 8 * 1024);
        // Skipping leaves the whole test, not just this case; the other case would need the same
        // rights.
        if (!volume.isMounted())
            GTEST_SKIP() << "mounting a small file system needs root";
        const QString raw = f.store + QStringLiteral("/take.mp4");
        // Copied after the mount, so in the first case the take lies on the small volume and uses
        // up its room.
        ASSERT_TRUE(QFile::copy(take, raw));
        const RecordingJob job = f.job(QStringLiteral("A1"), raw);
        {
            LogCapture log;
            RecordingJobs jobs(f.setup());
            jobs.start();
            jobs.finishRecording(job);
            ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s));
            EXPECT_TRUE(jobs.lastResultText()->startsWith(QStringLiteral("Processing failed (A1): ")));
            EXPECT_TRUE(jobs.statusLine()->endsWith(QStringLiteral("1 failed (take kept)"))) << jobs.statusLine()->toStdString();
        }
        // Neither the failed write nor the cleaning up after it may touch the take, even on the
        // full volume.
        EXPECT_EQ(readFile(raw), takeBytes);
        EXPECT_TRUE(QFile::exists(raw + QStringLiteral(".ticket")));
        EXPECT_TRUE(JobsFixture::filesBelow(f.masters).filter(QStringLiteral("A1_m")).isEmpty())
            << "no master, whole or partial, under a final name";

        // 64 MiB is room enough for the movie and its temporaries. The files written before stay
        // in place.
        ASSERT_TRUE(volume.grow(64 * 1024 * 1024));
        // A new manager over the same folders takes up the failed job from its ticket when it
        // starts, without a pause.
        RecordingJobs jobs(f.setup());
        jobs.start();
        ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && jobs.lastResultText(); }, 60s));
        EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4"));
        EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
        EXPECT_FALSE(QFile::exists(raw + QStringLiteral(".ticket")));
    }
}

// Here the manager stays the same and the volume grows under it. The free space function is left
// as the fixture sets it up, because the growing volume has to be what changes the answer.
TEST(RecordingJobsProcessing, AJobThatFailedForWantOfSpaceComposesWithoutARestartOnceThereIsRoom)
{
    JobsFixture f;
    ManualClock clock;
    const QString take = MediaFixtures::makeMovie(f.root, QStringLiteral("take.mp4"), MovieRecipe::sized(160, 120, 1));
    SmallVolume volume(f.masters, 8 * 1024);
    if (!volume.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString raw = f.store + QStringLiteral("/take.mp4");
    ASSERT_TRUE(QFile::copy(take, raw));
    const RecordingJob job = f.job(QStringLiteral("A1"), raw);
    auto setup = f.setup();
    setup.clock = &clock;
    LogCapture log;
    // Declared first, gone last: the event loop turns once the manager has gone.
    struct Settle { ~Settle() { JobsFixture::turnEventLoop(); } } settle;
    RecordingJobs jobs(setup);
    jobs.start();
    jobs.finishRecording(job);
    ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s));
    EXPECT_EQ(jobs.failureNotice(), QStringLiteral("1 JOB FAILED — take kept, trying again"));

    // Still full: looked at, not tried (a try now would only count as another failure).
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    // The full pause goes by, which would be enough for a retry if there were room. The manager
    // checks, sleeps again and leaves the job failed.
    clock.advance(RecordingJobs::kFailedJobRetryPause);
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    EXPECT_EQ(jobs.snapshot().failed.size(), 1);

    ASSERT_TRUE(volume.grow(128 * 1024 * 1024));
    // One check interval is enough to notice the new room. The log line checked below gives the
    // room, and not the pause, as the reason.
    clock.advance(RecordingJobs::kFailedJobCheckInterval);
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().failed.isEmpty() && jobs.snapshot().isEmpty() &&
                                     jobs.lastResultText()->startsWith(QStringLiteral("Saved: ")); }, 60s))
        << jobs.statusLine().value_or(QString()).toStdString();
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(QStringLiteral("Trying 1 failed job(s) again (there is room again): A1 #1")))
        << log.messages(QStringLiteral("jobs")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
    EXPECT_EQ(jobs.failureNotice(), std::nullopt);
}

// The master is saved but its copy is not, so the job counts as failed and keeps its ticket. The
// retry must make the missing copy without composing a second master.
TEST(RecordingJobsProcessing, AFailedUploadCopyKeepsTheJobFailedUntilACopyIsMade)
{
    JobsFixture f;
    ManualClock clock;
    // A file where the upload folder should be: the copy cannot be placed.
    ASSERT_TRUE(QDir(f.uploads).removeRecursively());
    writeFile(f.uploads, "not a folder");
    auto setup = f.setup();
    setup.clock = &clock;
    // Plenty of room is reported, so the retry depends on the pause alone.
    setup.freeSpace = [](const QString &) { return std::optional<qint64>(qint64(100) << 30); };
    LogCapture log;
    // Declared first, gone last: the event loop turns once the manager has gone.
    struct Settle { ~Settle() { JobsFixture::turnEventLoop(); } } settle;
    RecordingJobs jobs(setup);
    const RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4")));
    jobs.start();
    jobs.finishRecording(job);
    ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s)) << "a failed copy is no success";
    // The text starts with "Saved" although the job failed, because the master itself is in place.
    EXPECT_TRUE(jobs.lastResultText()->startsWith(QStringLiteral("Saved: A1_m001.mp4 — UPLOAD COPY FAILED: ")))
        << jobs.lastResultText()->toStdString();
    EXPECT_EQ(jobs.failureNotice(), QStringLiteral("1 JOB FAILED — take kept, trying again"));
    const auto ticket = RecordingJob::fromTicket(readFile(job.rawURL.toLocalFile() + QStringLiteral(".ticket")));
    EXPECT_EQ(ticket.state, State::Failed);
    // With this path in the ticket the next try can start from the saved master.
    EXPECT_EQ(ticket.savedMasterPath, f.dayFolder() + QStringLiteral("/A1_m001.mp4"));

    // The folder is back: the next try copies the saved master and composes nothing.
    ASSERT_TRUE(QFile::remove(f.uploads));
    ASSERT_TRUE(QDir().mkpath(f.uploads));
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    clock.advance(RecordingJobs::kFailedJobRetryPause);
    // The whole text is compared here. The failed result also begins with "Saved: A1_m001.mp4", so
    // a look at the start alone would accept the old one.
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().failed.isEmpty() && jobs.snapshot().isEmpty() &&
                                     jobs.lastResultText() == QStringLiteral("Saved: A1_m001.mp4"); }, 60s))
        << jobs.lastResultText().value_or(QString()).toStdString();
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads),
              (QStringList{QStringLiteral("day1/A1_m001.mp4"), QStringLiteral("day1/A1_m001.mp4.jpg")}));
    // Still a single pair: composing again would have shown up as a further master.
    EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
    EXPECT_EQ(jobs.failureNotice(), std::nullopt);
    EXPECT_FALSE(QFile::exists(job.rawURL.toLocalFile() + QStringLiteral(".ticket")));
}

// A job that is composed twice must get a new output name the second time. The script writes down
// the names it was given, so they can be compared after both runs.
TEST(RecordingJobsProcessing, EachCompositionOfAJobWritesUnderANameOfItsOwn)
{
    JobsFixture f;
    ManualClock clock;
    RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("take.mp4")), false);
    job.scriptPath = QStringLiteral("/nowhere/lumeWard.sh");
    job.pipelineDescription = QStringLiteral("script: lumeWard.sh");
    // Notes the output it is given; fails until the flag is there.
    const QString outputs = f.root + QStringLiteral("/outputs.txt");
    const QString flag = f.root + QStringLiteral("/flag");
    const QString script = f.root + QStringLiteral("/lumeWard.sh");
    // Same argument loop as above. The output name is added to the list before the flag is looked
    // for, so the failing run is noted too; without the flag the script exits with 1 and copies
    // nothing.
    writeFile(script, "#!/bin/bash\nwhile [ $# -gt 0 ]; do case $1 in --outputFile) out=$2; shift;; --inputFile) in=$2; shift;; esac; shift; done\n"
                       "echo \"$out\" >> '" + outputs.toUtf8() + "'\n[ -e '" + flag.toUtf8() + "' ] || exit 1\ncp \"$in\" \"$out\"\n");
    auto setup = f.setup();
    setup.clock = &clock;
    setup.scriptURL = [script] { return std::optional<QString>(script); };
    setup.freeSpace = [](const QString &) { return std::optional<qint64>(qint64(100) << 30); };
    LogCapture log;
    // Declared first, gone last: the event loop turns once the manager has gone.
    struct Settle { ~Settle() { JobsFixture::turnEventLoop(); } } settle;
    RecordingJobs jobs(setup);
    jobs.start();
    jobs.finishRecording(job);
    ASSERT_TRUE(waitFor([&] { return !jobs.snapshot().failed.isEmpty(); }, 60s));

    // An empty file will do, as the script only asks whether it exists.
    writeFile(flag, "");
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    clock.advance(RecordingJobs::kFailedJobRetryPause);
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().failed.isEmpty() && jobs.snapshot().isEmpty() &&
                                     jobs.lastResultText()->startsWith(QStringLiteral("Saved: ")); }, 60s))
        << jobs.lastResultText().value_or(QString()).toStdString();
    // echo ends each name with a newline, so splitting gives an empty last part, which is dropped:
    // "a\nb\n" becomes two names.
    const QStringList names = QString::fromUtf8(readFile(outputs)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One name from the failed run and one from the good run. Asserted, because both are indexed
    // next.
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0], names[1]);
    for (const QString &name : names)
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("processed_"))) << name.toStdString();
    // Composed twice without chapters: said once.
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")).filter(QStringLiteral(" composed without its ")),
              QStringList{QStringLiteral("A1 #1 composed without its lead-in (Chapter1) and lead-out (Chapter3): chapter not found")});
}
