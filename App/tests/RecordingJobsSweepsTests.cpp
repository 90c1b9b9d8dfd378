/*
 * Runs the retention sweeps of a RecordingJobs manager over temporary folders and judges them by
 * the log lines written and the files left. A test sets preferences and makes dated files, builds
 * the manager from setup(), hands it a manual clock and then calls start(), because the launch
 * sweeps work from whatever is in place at that moment. lineStarting() then waits for a sweep's
 * report. Preferences sit in the shared defaults, so the fixture's destructor clears them between
 * tests. Tests that go on to wait for isRolloverTaskStarted() do so to let the launch work end
 * before the manager is destroyed.
 */
#include "Jobs/RecordingJobs.h"

#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/DoneUploadsModel.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "MadeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quil;
using quil::test::makeFile;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A job manager over temporary folders whose settings live in the standard
// defaults (as the sweeps read them there); the keys are removed afterwards.
class RecordingJobsSweeps : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so `dir` already exists when the three
    // folder preferences are pointed below it. A test that needs another folder overwrites the
    // preference before start().
    RecordingJobsSweeps()
    {
        defaults().set(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), dir.filePath(QStringLiteral("Masters")));
        defaults().set(QStringLiteral("prefRQ7UploadForUploadFolder"), dir.filePath(QStringLiteral("forUpload")));
        defaults().set(QStringLiteral("prefRQ7UploadDoneFolder"), dir.filePath(QStringLiteral("doneUpload")));
    }
    ~RecordingJobsSweeps() override
    {
        // The list also names the retention periods that single tests set. One left behind would
        // change the expected "keep N day(s)" text of the next test in the same process, since
        // several tests rely on the default periods.
        for (const char *key : {"prefOriginalVideosFolder", "prefRQ7UploadForUploadFolder", "prefRQ7UploadDoneFolder",
                                "prefKeepWorkingFilesDays", "prefKeepCustomerMovieDays", "prefRQ7UploadDeleteDoneAfterDays"})
            defaults().remove(QString::fromLatin1(key));
        // The manager's flows that were cancelled with it end on the next turns of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static UserDefaults &defaults() { return StandardDefaults::shared(); }

    // Returns a fresh value for each manager, so a test can change a field, such as the chapter
    // cache folder, without touching other tests.
    RecordingJobs::Setup setup() const
    {
        RecordingJobs::Setup s;
        s.storeFolder = store;
        s.retentionSweeps = true;
        return s;
    }

    // Waits for the line that begins with `start`, and answers it whole.
    QString lineStarting(const QString &start)
    {
        // The loop does not stop at a match, so the latest matching line wins. If the wait runs
        // out the answer is an empty string, which makes the caller's comparison fail. The prefix
        // should include the reason, "(launch" or "(working-day rollover", because both kinds of
        // sweep share the same opening words.
        QString found;
        waitFor([&] {
            for (const auto &message : log.messages()) {
                if (message.startsWith(start))
                    found = message;
            }
            return !found.isEmpty();
        });
        return found;
    }

    // Must stay declared before `store`, whose initialiser asks it for a path. Being first, it is
    // also destroyed last, after the log capture and the clock.
    QTemporaryDir dir;
    QString store = dir.filePath(QStringLiteral("Recording"));
    // Midday, so an hour on stays on the same working day.
    ManualClock clock{QDateTime(QDate::currentDate(), QTime(12, 0))};
    // Captures from the fixture's construction on, so no line of a launch sweep can be missed,
    // however soon it comes.
    LogCapture log;
};

// The second argument, 120, is the start of the working day in minutes after midnight, so the day
// changes at 02:00.
TEST(RecordingJobsRollover, SleepsUntilJustAfterTheNextWorkingDayStarts)
{
    const QDate day(2026, 12, 15);
    struct Case {
        QTime time;
        std::chrono::seconds sleep;
    };
    // The sleep is the time left to 02:00, at most an hour, plus five seconds. At 01:59:59 one
    // second is left, giving 6 s; at 01:30 it is 1800 + 5 = 1805 s. At 02:00:00 the next start is
    // a whole day off, so the hour's limit gives 3600 + 5 = 3605 s.
    const Case cases[] = {
        {QTime(1, 59, 59), 6s}, {QTime(1, 59, 0), 65s}, {QTime(2, 0, 0), 3605s}, {QTime(12, 0), 3605s}, {QTime(1, 30), 1805s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        EXPECT_EQ(RecordingJobs::rolloverSleep(QDateTime(day, c.time), 120), c.sleep);
    }
    // Samples the day in seven-minute steps to show that the limit holds at other times too. At
    // midnight, for example, two hours remain but the sleep may not exceed 3605 s.
    for (int minute = 0; minute < 24 * 60; minute += 7)
        EXPECT_LE(RecordingJobs::rolloverSleep(QDateTime(day, QTime(0, 0).addSecs(minute * 60)), 120), 3605s);
}

TEST_F(RecordingJobsSweeps, LaunchSweepsEachFolderAndLogsOneLineEach)
{
    // Ten days is past the retention periods in use here, so an old file that survives does so for
    // another reason: a ticket beside it, or a sweep that is off.
    const auto old = clock.now().addDays(-10);
    makeFile(store + QStringLiteral("/old-take.mov"), QByteArray(1500000, 'x'), old);
    makeFile(store + QStringLiteral("/kept-take.mov"), "data", old);
    makeFile(store + QStringLiteral("/kept-take.mov.ticket"), "data", old);
    makeFile(store + QStringLiteral("/today.mov"), "data", clock.now());
    makeFile(dir.filePath(QStringLiteral("Masters/20200101/A_m001.mp4")), "data", old);
    makeFile(dir.filePath(QStringLiteral("doneUpload/A_m001.mp4")), "data", old);
    makeFile(dir.filePath(QStringLiteral("doneUpload/B_m001.mp4")), "data", clock.now());
    // Zero turns the Customer Movies sweep off, which is why the old master survives. For the
    // working folder zero means something else: the sweep still runs and deletes what is from
    // before the current working day.
    defaults().set(QStringLiteral("prefKeepCustomerMovieDays"), 0);

    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    // Asked for before start(), so the shared controller is in place when the sweep deletes from
    // the done folder.
    const auto &done = UploadsController::shared().station().done();
    jobs.start();

    // The 1,500,000 bytes of old-take.mov are reported as 1.5 MB, so a megabyte is a million bytes
    // here. The three kept files are kept-take.mov, its ticket and today.mov; the ticket counts as
    // a file of its own.
    EXPECT_EQ(lineStarting(QStringLiteral("Working folder sweep (launch")),
              QStringLiteral("Working folder sweep (launch, keep 0 day(s)): deleted 1 file(s), 1.5 MB freed, kept 3, 0 protected"));
    EXPECT_EQ(lineStarting(QStringLiteral("Customer Movies sweep (launch")),
              QStringLiteral("Customer Movies sweep (launch): skipped — off"));
    // No period was set for this folder, so the default of one day applies. The four bytes freed
    // round to 0.0 MB.
    EXPECT_EQ(lineStarting(QStringLiteral("doneUpload sweep (launch")),
              QStringLiteral("doneUpload sweep (launch, keep 1 day(s)): deleted 1 file(s), 0.0 MB freed"));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/old-take.mov")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("/kept-take.mov")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Masters/20200101/A_m001.mp4"))));
    // The upload station's done list hears of the deletion.
    EXPECT_TRUE(waitFor([&] { return done.fileNames() == QSet<QString>{QStringLiteral("B_m001.mp4")}; }));
    // The rollover task starts after the launch sweeps, so waiting for it keeps the manager alive
    // until they are through.
    EXPECT_TRUE(waitFor([&] { return jobs.isRolloverTaskStarted(); }));
}

TEST_F(RecordingJobsSweeps, SoldMoviesOfTheSalesStationGoByTheWorkingFolderRetention)
{
    // The Sales Station composes each purchase into the Recording folder as
    // "sold_" + the movie's name, with its thumbnail beside it.
    const auto old = clock.now().addDays(-3);
    makeFile(store + QStringLiteral("/sold_A_m001.mp4"), "data", old);
    makeFile(store + QStringLiteral("/sold_A_m001.mp4.jpg"), "data", old);
    makeFile(store + QStringLiteral("/sold_B_m001.mp4"), "data", clock.now());
    // With one day to keep, the three-day-old pair is due and today's movie is not.
    defaults().set(QStringLiteral("prefKeepWorkingFilesDays"), 1);

    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    jobs.start();

    // The thumbnail is counted separately from its movie, hence two deleted files for one
    // purchase.
    EXPECT_EQ(lineStarting(QStringLiteral("Working folder sweep (launch")),
              QStringLiteral("Working folder sweep (launch, keep 1 day(s)): deleted 2 file(s), 0.0 MB freed, kept 1, 0 protected"));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/sold_A_m001.mp4")));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/sold_A_m001.mp4.jpg")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("/sold_B_m001.mp4")));
    // The launch's other sweeps end before the jobs go, so none is left half-way.
    EXPECT_TRUE(waitFor([&] { return jobs.isRolloverTaskStarted(); }));
}

TEST_F(RecordingJobsSweeps, TheRolloverRepeatsTheSweepsWhenTheWorkingDayChanges)
{
    defaults().set(QStringLiteral("prefRQ7UploadDeleteDoneAfterDays"), 0);
    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    jobs.start();
    // The task must already be asleep on the manual clock before time is moved. If it went to
    // sleep after the advance, it would wait from the new time and the step would not wake it.
    ASSERT_TRUE(waitFor([&] { return jobs.isRolloverTaskStarted() && clock.sleeperCount() == 1; }));
    EXPECT_EQ(lineStarting(QStringLiteral("doneUpload sweep (launch")), QStringLiteral("doneUpload sweep (launch): skipped — off"));

    // An hour on the same working day: nothing runs.
    const auto before = log.messages().size();
    // Takes the clock from 12:00:00 to 13:00:05, the longest sleep the task uses. It wakes, finds
    // the same working day and sleeps again without writing a line.
    clock.advance(3605s);
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    EXPECT_EQ(log.messages().size(), before);

    // The next day: the three sweeps run once with the rollover reason.
    makeFile(store + QStringLiteral("/yesterday.mov"), "data", clock.now());
    // The date moves on a day first; the advance by the longest sleep then makes the sleeping task
    // due. The file just made is now from an earlier working day, so keeping 0 days deletes it.
    clock.setNow(clock.now().addDays(1));
    clock.advance(3605s);
    EXPECT_EQ(lineStarting(QStringLiteral("Working folder sweep (working-day rollover")),
              QStringLiteral("Working folder sweep (working-day rollover, keep 0 day(s)): deleted 1 file(s), 0.0 MB freed, kept 0, 0 protected"));
    // No period was set for customer movies, so the line shows the default of seven days.
    EXPECT_FALSE(lineStarting(QStringLiteral("Customer Movies sweep (working-day rollover, older than 7 day(s))")).isEmpty());
    EXPECT_EQ(lineStarting(QStringLiteral("doneUpload sweep (working-day rollover")),
              QStringLiteral("doneUpload sweep (working-day rollover): skipped — off"));
    jobs.startRolloverTask(); // at most one task
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
}

TEST_F(RecordingJobsSweeps, FoldersThatMustNotBeSweptAreRefusedWithALogLine)
{
    const auto home = StandardPaths::home();
    const auto old = clock.now().addDays(-10);
    // The canaries are old enough to be deleted by age, so their survival rests on the refusal
    // alone.
    makeFile(home + QStringLiteral("/canary.txt"), "data", old);
    makeFile(home + QStringLiteral("/20200101/canary.mp4"), "data", old);
    // The tilde is expanded before the folder is checked: the expected line names the full home
    // path.
    defaults().set(QStringLiteral("prefRQ7UploadDoneFolder"), QStringLiteral("~"));
    defaults().set(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), QStringLiteral("/usr"));

    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    jobs.start();
    EXPECT_EQ(lineStarting(QStringLiteral("doneUpload sweep (launch")),
              QStringLiteral("doneUpload sweep (launch): skipped — refused: %1 is the home folder or holds it").arg(home));
    EXPECT_EQ(lineStarting(QStringLiteral("Customer Movies sweep (launch")),
              QStringLiteral("Customer Movies sweep (launch): skipped — refused: /usr is a system folder"));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/canary.txt")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/20200101/canary.mp4")));
}

TEST_F(RecordingJobsSweeps, ADoneFolderInsideForUploadIsRefusedWithALogLine)
{
    const auto forUpload = dir.filePath(QStringLiteral("forUpload"));
    const auto waiting = forUpload + QStringLiteral("/done/A_m001.mp4");
    makeFile(waiting, "data", clock.now().addDays(-10));
    // Everything in this folder counts as still waiting for upload, because it lies below
    // forUpload. The ten-day-old file would be due under the one-day default, so only the refusal
    // saves it.
    defaults().set(QStringLiteral("prefRQ7UploadDoneFolder"), forUpload + QStringLiteral("/done"));

    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    jobs.start();
    // QString::arg() replaces both occurrences of %1, so one argument fills in the done folder and
    // the folder around it.
    EXPECT_EQ(lineStarting(QStringLiteral("doneUpload sweep (launch")),
              QStringLiteral("doneUpload sweep (launch): skipped — refused: %1/done lies inside the working folder %1").arg(forUpload));
    EXPECT_TRUE(QFileInfo::exists(waiting));
}

TEST_F(RecordingJobsSweeps, AFailedJobsTrimmedCutStaysAndTheChapterCachesLeftoversGo)
{
    // Two hours on from now: the test's fresh files count as long untouched.
    ManualClock later{QDateTime::currentDateTime().addSecs(2 * 3600)};
    const auto old = later.now().addDays(-10);
    // This folder comes from AppPrefs rather than from `dir`, so the test has to ask for the same
    // path the manager will use.
    const QString trimmed = AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName));
    const QString cache = dir.filePath(QStringLiteral("ChapterCache"));
    makeFile(store + QStringLiteral("/take.mov"), "data", old);
    makeFile(trimmed + QStringLiteral("/take-trimmed.mov"), "data", old);
    makeFile(trimmed + QStringLiteral("/other-trimmed.mov"), "data", old);
    makeFile(cache + QStringLiteral("/.feature-take.mov-0A1B.part"), QByteArray(1000, 'x'), old);
    makeFile(cache + QStringLiteral("/Chapter1-conformed.mov"), "data", old);
    // A job that has failed as often as it may: kept, with its cut in "Trimmed".
    RecordingJob::Setup failed;
    failed.id = QUuid::createUuid();
    failed.customerID = QStringLiteral("A1");
    failed.recordedAt = old;
    failed.mastersRootPath = dir.filePath(QStringLiteral("Masters"));
    failed.dayFolderName = QStringLiteral("20200101");
    failed.rawURL = QUrl::fromLocalFile(store + QStringLiteral("/take.mov"));
    failed.pipelineDescription = QStringLiteral("AVFoundation");
    RecordingJob job(failed);
    // This link is what protects the cut. other-trimmed.mov has the same age and folder, but no
    // ticket names it, so it goes.
    job.featureURL = QUrl::fromLocalFile(trimmed + QStringLiteral("/take-trimmed.mov"));
    job.seq = 1;
    job.state = RecordingJob::State::Failed;
    // At the limit the job is loaded as failed and not tried again, so it stays in the snapshot's
    // failed list. With fewer failures it would go back into the queue.
    job.failureCount = VideoJobQueue::kMaxAttempts;
    // The ticket sits beside the take under the take's full name plus ".ticket". It has to be on
    // disk before start(), which loads the queue from such files.
    FileSystem::writeAtomically(store + QStringLiteral("/take.mov.ticket"), job.toTicket());

    auto s = setup();
    s.chapterCacheFolder = cache;
    RecordingJobs jobs(s);
    jobs.setSweepClock(later);
    jobs.start();
    EXPECT_FALSE(lineStarting(QStringLiteral("Working folder sweep (launch")).isEmpty());
    // All three sweeps have run before the manager goes.
    EXPECT_FALSE(lineStarting(QStringLiteral("doneUpload sweep (launch")).isEmpty());
    ASSERT_TRUE(waitFor([&] { return jobs.isRolloverTaskStarted(); }));
    EXPECT_EQ(jobs.snapshot().failed.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(trimmed + QStringLiteral("/take-trimmed.mov"))) << "the failed job's cut";
    EXPECT_FALSE(QFileInfo::exists(trimmed + QStringLiteral("/other-trimmed.mov")));
    EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral("/take.mov"))) << "kept by its ticket";
    // Only the unfinished ".part" file is a leftover. The conformed chapter is just as old but is
    // meant to be used again.
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/.feature-take.mov-0A1B.part")));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/Chapter1-conformed.mov"))) << "the cache itself stays";
}

// A composition killed with its application leaves the script's hidden work
// folder beside its output; the launch sweep removes it, and only it.
TEST_F(RecordingJobsSweeps, TheScriptsWorkFoldersOfKilledCompositionsGoAtLaunch)
{
    // Sets the folder's own access and modification times. It must be called after the files
    // inside are made, because adding an entry to a folder renews its modification time.
    const auto touchFolder = [](const QString &path, const QDateTime &when) {
        const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    const QString killed = store + QStringLiteral("/.lumeWard.Ab12Cd34");
    makeFile(killed + QStringLiteral("/ffmpeg.log"), "partial");
    makeFile(killed + QStringLiteral("/feature.mov"), QByteArray(1000, 'x'));
    ASSERT_TRUE(touchFolder(killed, QDateTime::currentDateTime().addSecs(-120)));
    // Same age and nearly the same name as the killed folder, but without the leading dot, so it
    // must not be taken for a work folder.
    const QString lookalike = store + QStringLiteral("/lumeWard.notHidden");
    makeFile(lookalike + QStringLiteral("/keep.txt"), "mine");
    ASSERT_TRUE(touchFolder(lookalike, QDateTime::currentDateTime().addSecs(-120)));

    RecordingJobs jobs(setup());
    jobs.setSweepClock(clock);
    // A composition of this run works in its folder while the sweep runs.
    const QString running = store + QStringLiteral("/.lumeWard.Ef56Gh78");
    makeFile(running + QStringLiteral("/ffmpeg.log"), "working");
    // The added second makes up for dropping the fraction. At 10.9 s the plain time would be
    // stored as 10, before the manager was built; with the second added it is stored as 11, which
    // is after it.
    ASSERT_TRUE(touchFolder(running, QDateTime::currentDateTime().addSecs(1)));
    jobs.start();

    const QString line = lineStarting(QStringLiteral("Working folder sweep (launch"));
    // Only the end of the line is compared, since the file counts before it are not the point
    // here. One folder is counted: the running one and the lookalike are left out.
    EXPECT_TRUE(line.endsWith(QStringLiteral(", 1 work folder(s) of killed compositions removed"))) << line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/ffmpeg.log")));
    EXPECT_TRUE(QFileInfo::exists(lookalike + QStringLiteral("/keep.txt")));
    ASSERT_TRUE(waitFor([&] { return jobs.isRolloverTaskStarted(); }));
}

} // namespace
