/*
 * Follows a RecordingJobs manager from start() to the quit question, using real tickets and takes
 * in a JobsFixture's folders. Starting means waiting for an older instance, migrating folders and
 * then loading the queue from the tickets on disk, so tests leave their tickets first and wait for
 * isQueueStarted(). Take events are chained behind one another, and a test awaits chainSettled()
 * before it looks at their effect on the queue. Results are read from the "jobs" log, the status
 * line, the snapshot and the files left on disk.
 */
#include "AlertAnswer.h"
#include "JobsFixture.h"

#include "Jobs/RecordingJobs.h"
#include "Shell/QuitConfirmations.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using State = RecordingJob::State;

namespace {

// Where `needle` first appears in `lines` (as part of a line), or -1.
qsizetype lineIndex(const QStringList &lines, const QString &needle)
{
    // Gives the first match only. The -1 for a missing line is below any real index, which the
    // order check in the restart test relies on.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(needle))
            return i;
    }
    return -1;
}

} // namespace

TEST(RecordingJobs, StartWaitsForAnOlderInstanceSaysSoAndThenLoadsTheQueueOnce)
{
    JobsFixture f;
    ManualClock clock;
    // Stands for another running instance; the manager asks again at each poll, so changing it
    // later has an effect only once the clock reaches the next poll.
    f.olderInstance = true;
    auto setup = f.setup();
    setup.clock = &clock;
    LogCapture log;
    RecordingJobs jobs(setup);
    QSignalSpy statusChanges(&jobs, &RecordingJobs::statusLineChanged);
    jobs.start();
    // The second call must change nothing. A second start would show up as another sleeper on the
    // clock or as a second migration.
    jobs.start();
    EXPECT_TRUE(jobs.isStarted());
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));

    // Stops one poll short of the time for the notice, so the wait is still silent. The next
    // single poll reaches the limit and the notice appears.
    clock.advance(RecordingJobs::kOlderInstanceNoticeAfter - RecordingJobs::kOlderInstancePoll);
    EXPECT_FALSE(jobs.isWaitingForOlderInstance()) << "a short wait goes unmentioned";
    clock.advance(RecordingJobs::kOlderInstancePoll);
    ASSERT_TRUE(waitFor([&] { return jobs.isWaitingForOlderInstance(); }));
    EXPECT_EQ(jobs.statusLine(), QStringLiteral("waiting for an older QuilVideo to quit"));
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(
        QStringLiteral("Waiting for an older QuilVideo to quit before processing jobs")));
    EXPECT_FALSE(jobs.isQueueStarted());
    // While the older instance runs, neither the migration nor the queue may begin, as both work
    // on the folders.
    EXPECT_EQ(f.migrations, 0);

    f.olderInstance = false;
    clock.advance(RecordingJobs::kOlderInstancePoll);
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    EXPECT_EQ(f.migrations, 1);
    EXPECT_EQ(jobs.pendingJobCount(), 0);
    EXPECT_EQ(jobs.statusLine(), std::nullopt);
    // The signal is sent for the change to the waiting text and for its removal. The many polls in
    // between leave the text as it is and send nothing.
    EXPECT_EQ(statusChanges.count(), 2) << "shown once, cleared once";
}

TEST(RecordingJobs, AStartThatFailsIsLoggedAndHoldsNoJobBack)
{
    JobsFixture f;
    auto setup = f.setup();
    // The exception must be caught inside the start sequence: its text ends up in the log line and
    // the queue starts regardless.
    setup.migrateFolders = [] { throw std::runtime_error("migration broke"); };
    LogCapture log;
    RecordingJobs jobs(setup);
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); })) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(QStringLiteral("Folder migration failed: migration broke")));

    // The jobs of the run go through all the same.
    RecordingJob job = f.job(QStringLiteral("A1"), f.store + QStringLiteral("/myRecordedMovie_a.mp4"));
    job.wantsTrim = true;
    // A job waiting for its trim stays pending without being composed. That keeps the count steady
    // at one and lets the test do without a real movie behind the path.
    job.state = State::AwaitingTrim;
    jobs.beginRecording(job);
    jobs.finishRecording(job);
    await(jobs.chainSettled());
    ASSERT_TRUE(waitFor([&] { return jobs.pendingJobCount() == 1; }));
}

TEST(RecordingJobs, TakeEventsReachTheQueueInCallOrder)
{
    JobsFixture f;
    LogCapture log;
    RecordingJobs jobs(f.setup());
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    const QString take = f.store + QStringLiteral("/myRecordedMovie_a.mp4");
    RecordingJob discarded = f.job(QStringLiteral("A1"), take);
    jobs.beginRecording(discarded);
    // recordingPaths() follows the call at once, so it is checked here without waiting for the
    // chain. The ticket's work on disk comes later.
    EXPECT_TRUE(jobs.recordingPaths().contains(take));
    jobs.discardRecording(discarded);
    EXPECT_TRUE(jobs.recordingPaths().isEmpty());

    RecordingJob trimmed = f.job(QString(), f.store + QStringLiteral("/myRecordedMovie_b.mp4"));
    // Without a customer the job appears as "NoID" in the log.
    trimmed.customerID.reset();
    trimmed.wantsTrim = true;
    trimmed.state = State::AwaitingTrim;
    jobs.beginRecording(trimmed);
    jobs.finishRecording(trimmed);
    await(jobs.chainSettled());

    // Shows the order of the events: had the discard run before the begin, the begin would have
    // written its ticket afterwards and left it there.
    EXPECT_FALSE(QFile::exists(take + QStringLiteral(".ticket"))) << "the begin's ticket went with the discard";
    EXPECT_TRUE(jobs.recordingPaths().isEmpty());
    // The discarded take already used number 1, and numbers are not given out again, so this job
    // is #2.
    EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(
        QStringLiteral("Queued NoID #2 [myRecordedMovie_b.mp4] day 20261216, waiting for trim")))
        << log.messages().join(u'\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return jobs.pendingJobCount() == 1; }));
    EXPECT_EQ(jobs.statusLine(), QStringLiteral("1 queued (waiting for trim)"));
}

TEST(RecordingJobs, TakesWaitingForATrimNoStationShowsAreComposedUntrimmed)
{
    JobsFixture f;
    LogCapture log;
    // Released before the queue has loaded its tickets, as at a launch into the Sales Station.
    const RecordingJob left = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("takeA.mp4")), false);
    f.leaveTicket(left, 1, State::AwaitingTrim);
    RecordingJobs jobs(f.setup());
    // Called before start(), when there is no loaded job to release yet. The request has to be
    // remembered and applied to the ticket's job once the queue loads.
    jobs.releaseTrimWaits();
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    RecordingJob waiting = f.job(QStringLiteral("B2"), f.makeTake(QStringLiteral("takeB.mp4")), false);
    waiting.wantsTrim = true;
    waiting.state = State::AwaitingTrim;
    jobs.beginRecording(waiting);
    jobs.finishRecording(waiting);
    await(jobs.chainSettled());
    // This take joined the running queue after the first release, so it needs a release of its
    // own. Awaiting the chain first makes sure the queue already holds the job.
    jobs.releaseTrimWaits();

    // The long limit allows for two real compositions.
    ASSERT_TRUE(waitFor([&] { return jobs.pendingJobCount() == 0 && jobs.snapshot().isEmpty(); }, 60s))
        << log.messages().join(u'\n').toStdString();
    for (const QString &master : {QStringLiteral("A1_m001.mp4"), QStringLiteral("B2_m001.mp4")})
        EXPECT_TRUE(QFileInfo::exists(f.dayFolder() + QLatin1Char('/') + master))
            << master.toStdString() << "\n" << log.messages().join(u'\n').toStdString();
}

TEST(RecordingJobs, ARestartResumesEveryUsableTakeInOrderAndLosesNothing)
{
    JobsFixture f;
    // What a crashed run leaves: a job composing, one recording whose
    // fragmented take was cut short but is readable, one whose take is not, and
    // one that failed before.
    const RecordingJob composing = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("takeA.mp4")), false);
    const RecordingJob recovered =
        f.job(QStringLiteral("B2"), makeCutFragmentedTake(f.store, QStringLiteral("takeB.mp4"), 0.7), false);
    const RecordingJob broken =
        f.job(QStringLiteral("C3"), MediaFixtures::makeNonMovie(f.store, QStringLiteral("takeC.mp4")), false);
    RecordingJob failed = f.job(QStringLiteral("D4"), f.makeTake(QStringLiteral("takeD.mp4")), false);
    // One failure is below the limit, so the restart tries this job again instead of leaving it
    // among the failed ones.
    failed.failureCount = 1;
    // The tickets are written in the order 2, 4, 3, 1, so the resumed order can only come from
    // their sequence numbers.
    f.leaveTicket(recovered, 2, State::Recording);
    f.leaveTicket(failed, 4, State::Failed);
    f.leaveTicket(broken, 3, State::Recording);
    f.leaveTicket(composing, 1, State::Processing);
    // Read before the manager starts, to compare byte for byte with what is left afterwards.
    const QByteArray brokenTake = [&] {
        QFile file(broken.rawURL.toLocalFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    LogCapture log;
    RecordingJobs jobs(f.setup());
    QSignalSpy notices(&jobs, &RecordingJobs::interruptedNoticeChanged);
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    // D4 has the highest number and is composed last, so its result text marks the end of the run.
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().isEmpty() && jobs.lastResultText() == QStringLiteral("Saved: D4_m001.mp4"); }, 120s))
        << jobs.lastResultText().value_or(QString()).toStdString();

    const QStringList lines = log.messages(QStringLiteral("jobs"));
    // Three jobs are resumed from four tickets: C3 is not counted because its movie can't be
    // opened.
    const QStringList expected{
        QStringLiteral("Resuming 3 recording job(s) left by the last run: A1 #1, B2 #2, D4 #4"),
        QStringLiteral("B2 #2 [takeB.mp4] was still recording when the app stopped — recovered after crash, queued"),
        QStringLiteral("C3 #3 [takeC.mp4] was still recording when the app stopped and its movie can't be opened — kept with "
                       "its ticket, not processed"),
        QStringLiteral("D4 #4 [takeD.mp4] failed 1 time(s) before — trying again"),
        QStringLiteral("Processing A1 #1 [takeA.mp4] with AVFoundation"),
        QStringLiteral("Processing B2 #2 [takeB.mp4] with AVFoundation"),
        QStringLiteral("Processing D4 #4 [takeD.mp4] with AVFoundation"),
    };
    // Each line must come strictly after the one before. Starting at -1 makes even the first check
    // fail when its line is missing, since -1 is not greater than -1.
    qsizetype previous = -1;
    for (const QString &line : expected) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype at = lineIndex(lines, line);
        EXPECT_GT(at, previous) << lines.join(QLatin1Char('\n')).toStdString();
        previous = at;
    }
    EXPECT_EQ(jobs.interruptedNotice(),
              QStringLiteral("Recording for C3 was interrupted and couldn't be recovered. The raw file is kept in App working "
                             "files ▸ Recording."));
    EXPECT_EQ(notices.count(), 1);

    // Each usable take is one master; the unreadable one keeps its take and ticket.
    EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()),
              (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg"), QStringLiteral("B2_m001.mp4"),
                           QStringLiteral("B2_m001.mp4.jpg"), QStringLiteral("D4_m001.mp4"), QStringLiteral("D4_m001.mp4.jpg")}));
    // The cut take still gives a master with playable length, not just a file of the right name.
    EXPECT_GT(movieSeconds(f.dayFolder() + QStringLiteral("/B2_m001.mp4")), 0.3);
    EXPECT_EQ(JobsFixture::filesBelow(f.store), (QStringList{QStringLiteral("takeC.mp4"), QStringLiteral("takeC.mp4.ticket")}));
    QFile kept(broken.rawURL.toLocalFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), brokenTake);

    // The next start neither logs nor announces the unreadable take again.
    LogCapture again;
    // Works on the same store, where C3's ticket still lies. Silence here means the first run
    // recorded that the loss had been announced.
    RecordingJobs next(f.setup());
    next.start();
    ASSERT_TRUE(waitFor([&] { return next.isQueueStarted(); }));
    EXPECT_EQ(next.interruptedNotice(), std::nullopt);
    EXPECT_EQ(lineIndex(again.messages(QStringLiteral("jobs")), QStringLiteral("C3 #3")), -1);
}

TEST(RecordingJobs, ALeftOverTakeIsPendingForTheQuitGuard)
{
    JobsFixture f;
    RecordingJob held = f.job(QStringLiteral("A12"), f.makeTake(QStringLiteral("take-A12.mp4")), false);
    f.leaveTicket(held, 1, State::Queued);
    LogCapture log;
    RecordingJobs jobs(f.setup());
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().processing.has_value(); }));
    // The job being composed counts as pending, not only those queued behind it.
    EXPECT_EQ(jobs.pendingJobCount(), 1);
    EXPECT_EQ(jobs.statusLine(), QStringLiteral("Processing A12…"));
    // Must exist before confirmQuit() asks, as it supplies the answer to the alert.
    AlertAnswer answer(QStringLiteral("Keep Running"));
    std::optional<TerminateReply> reply;
    // Nothing is being recorded, so the one pending job alone makes the guard ask. "Keep Running"
    // comes back as Cancel, meaning the application does not quit.
    confirmQuit([&jobs] { return PendingWork{!jobs.recordingPaths().isEmpty(), jobs.pendingJobCount()}; },
                [&reply](TerminateReply value) { reply = value; });
    ASSERT_TRUE(waitFor([&] { return reply.has_value(); }));
    EXPECT_EQ(reply, TerminateReply::Cancel);
    // After the refused quit the composition goes on to its end, which empties the queue and
    // leaves the saved name in the status line.
    ASSERT_TRUE(waitFor([&] { return jobs.snapshot().isEmpty(); }, 60s));
    EXPECT_EQ(jobs.pendingJobCount(), 0);
    EXPECT_EQ(jobs.statusLine(), QStringLiteral("Saved: A12_m001.mp4"));
}
