/*
 * Drives a VideoJobQueue through recording, trimming, processing, failure and restart, and checks
 * its results against the ticket files it leaves on disk. The fixture builds jobs and tickets in a
 * temporary directory, and the work function it hands to the queue logs each job and can park on a
 * gate per job. Held tests depend on the order: set hold, let a job start, wait for its gate, look
 * at snapshot and ticket, then resolve the gate and wait until idle. A restart is played by
 * destroying one queue and starting another on the same folder.
 */
#include <QuilVideoCore/VideoJobQueue.h>

#include <QuilPlatform/Completion.h>
#include <QuilTestSupport/FileSizeLimit.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>


#include <map>
#include <mutex>
#include <stdexcept>

using namespace quil;
using quil::test::readFile;
using quil::test::writeFile;
using State = RecordingJob::State;

namespace {

// Stands in for the job manager: records what it was given, and can hold each
// job until the test releases it.
struct Worker {
    // Copies in the order the work began, so a test can read both the order and the state each job
    // had when it was handed over.
    QList<RecordingJob> started;
    // An entry appears when a held job reaches its gate, so the key itself tells that the job has
    // started. Entries are not erased and emplace leaves an existing key alone, so one job can be
    // held once per Worker.
    std::map<QUuid, Completion<void>> gates;
    // Read once per job, as it starts. Clearing it later does not free a job that is already
    // parked.
    bool hold = false;
    // Sticky: each job's check is and-ed in, so a single job on another thread leaves it false.
    bool onMainThread = true;
    QSet<QString> failing; // customers whose jobs fail
};

// Takes the job by value because the coroutine outlives the call that made it. The worker is a
// bare pointer and must outlive parked work, even when the queue is already gone. A normal return
// means success, an exception means a failed job.
QCoro::Task<> doWork(RecordingJob job, Worker *worker)
{
    worker->onMainThread = worker->onMainThread && QThread::currentThread() == qApp->thread();
    worker->started.append(job);
    // The job is logged before this point, so once its gate can be found, started already contains
    // it.
    if (worker->hold) {
        Completion<void> gate;
        // The test resolves the copy in the map while the coroutine awaits the local one, which
        // relies on copies of a Completion sharing one state.
        worker->gates.emplace(job.id, gate);
        co_await gate;
    }
    // Looked up after the gate, so a test may change the set while the job is parked. A job
    // without a customer is looked up as an empty string.
    if (worker->failing.contains(job.customerID.value_or(QString())))
        throw std::runtime_error("disk full");
}

// A recovery check with scripted results. at() throws for an id that is not in the map, so a
// question about a job the test did not expect ends as a failed check, not as a quiet false.
QCoro::Task<bool> answer(RecordingJob job, std::map<QUuid, bool> *answers)
{
    co_return answers->at(job.id);
}

// The mutex lets the observer be called from another thread than the one that reads. The observer
// captures this, so an Observed must outlive the queue it is given to.
struct Observed {
    std::mutex mutex;
    QList<VideoJobQueue::Snapshot> snapshots;

    VideoJobQueue::Observer observer()
    {
        return [this](const VideoJobQueue::Snapshot &s) {
            std::lock_guard lock(mutex);
            snapshots.append(s);
        };
    }
    // Returns a copy made under the lock, so the caller can go through it while more snapshots
    // arrive.
    QList<VideoJobQueue::Snapshot> all()
    {
        std::lock_guard lock(mutex);
        return snapshots;
    }
};

// Reduces jobs to their customers, in the same order, so that a failed comparison prints readable
// names. A job without a customer becomes an empty string.
QStringList ids(const QList<RecordingJob> &jobs)
{
    QStringList out;
    for (const auto &job : jobs)
        out.append(job.customerID.value_or(QString()));
    return out;
}

// Member order matters: dir comes first because the initializers of store and legacy read it. Both
// are only paths, and their folders do not exist until a test or the queue creates them. Queues
// are locals of the test bodies, so worker and observed outlive them.
class VideoJobQueueTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString store = dir.path() + QStringLiteral("/Recording");
    QString legacy = dir.path() + QStringLiteral("/RecordingJobs");
    Worker worker;
    Observed observed;

    // The customer also names the take: "C1" gives take-C1.mp4, in the store folder unless another
    // is passed. Each call makes a new id, so two calls with one name give different jobs that
    // share a ticket path. No video file is created and seq is left unset.
    RecordingJob makeJob(const QString &customer, bool wantsTrim = false, const QString &folder = {})
    {
        RecordingJob::Setup s;
        s.id = QUuid::createUuid();
        s.customerID = customer;
        // The same moment for each job, so the recording time cannot be what orders them.
        s.recordedAt = QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7), QTimeZone::utc());
        s.mastersRootPath = dir.path() + QStringLiteral("/Masters");
        s.dayFolderName = QStringLiteral("20261215");
        s.rawURL = QUrl::fromLocalFile((folder.isEmpty() ? store : folder) + QStringLiteral("/take-") + customer
                                       + QStringLiteral(".mp4"));
        s.pipelineDescription = QStringLiteral("Built-in");
        s.wantsTrim = wantsTrim;
        return RecordingJob(s);
    }

    // The lambda is not a coroutine itself; it passes its pointer on to doWork, so nothing depends
    // on the closure surviving a suspension. Assigning a fresh Worker to the member resets it in
    // place and keeps the pointer valid.
    VideoJobQueue::Work work()
    {
        Worker *w = &worker;
        return [w](RecordingJob job) { return doWork(std::move(job), w); };
    }

    // Builds the expected path without asking the job: the store folder, the take's full file
    // name, then ".ticket", as in take-C1.mp4.ticket. For a take outside the store folder this
    // differs from job.ticketURL(), which lies beside the take.
    QString ticketOf(const RecordingJob &job) const
    {
        return store + QLatin1Char('/') + QFileInfo(job.rawURL.toLocalFile()).fileName() + QStringLiteral(".ticket");
    }

    // Leaves a ticket as an earlier run would have. The job is a copy, so the caller's own keeps
    // its seq and state. A failed ASSERT here returns from this helper alone and the test body
    // goes on.
    void putTicket(RecordingJob job, qint64 seq, State state)
    {
        job.seq = seq;
        job.state = state;
        ASSERT_TRUE(QDir().mkpath(store));
        writeFile(ticketOf(job), job.toTicket());
    }

    // Reads the file anew on each call, so it shows the ticket of that moment. Empty content gives
    // nullopt before any parsing; a test should assert a value before it dereferences the result.
    std::optional<RecordingJob> ticketOnDisk(const RecordingJob &job) const
    {
        const QByteArray bytes = readFile(ticketOf(job));
        if (bytes.isEmpty())
            return std::nullopt;
        return RecordingJob::fromTicket(bytes);
    }

    // Waits for the gate and not for an entry in started, because the gate is what the caller
    // resolves next. It needs worker.hold to be set before the job starts; otherwise no gate
    // appears and the wait runs out.
    void waitStarted(const RecordingJob &job)
    {
        ASSERT_TRUE(test::waitFor([&] { return worker.gates.count(job.id) > 0; }));
    }

    // Lets the job's work go on, but does not wait for its end. Tests call waitUntilIdle()
    // afterwards, before they look at the ticket or the final order.
    void release(const RecordingJob &job)
    {
        waitStarted(job);
        worker.gates.at(job.id).resolve();
    }
};

} // namespace

TEST_F(VideoJobQueueTest, WithoutAStoreFolderWorksInMemoryAndTouchesNoFile)
{
    VideoJobQueue queue(std::nullopt, legacy);
    ASSERT_TRUE(QDir().mkpath(legacy));
    // A loadable legacy ticket, there to show that no migration happens without a store folder:
    // the start's result stays empty and the file stays in place.
    writeFile(legacy + QStringLiteral("/old.json"), makeJob(QStringLiteral("Old")).toTicket());
    const auto result = test::await(queue.start(work(), observed.observer()));
    EXPECT_EQ(result, VideoJobQueue::StartResult{});
    const RecordingJob begun = test::await(queue.beginRecording(makeJob(QStringLiteral("A"))));
    // Numbering does not depend on tickets: the first job gets 1 in memory too.
    EXPECT_EQ(begun.seq, 1);
    test::await(queue.finishRecording(begun));
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), QStringList{QStringLiteral("A")});
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("/old.json")));
    EXPECT_TRUE(test::await(queue.snapshot()).isEmpty());
}

TEST_F(VideoJobQueueTest, ATakesLifeWritesRewritesAndDeletesItsTicket)
{
    // One job passes through Recording and Processing, each with its ticket on disk, and success
    // then removes the file.
    VideoJobQueue queue(store, legacy);
    worker.hold = true;
    test::await(queue.start(work(), observed.observer()));
    const RecordingJob job = makeJob(QStringLiteral("C1"));

    const RecordingJob begun = test::await(queue.beginRecording(job));
    EXPECT_EQ(begun.seq, 1);
    EXPECT_EQ(begun.state, State::Recording);
    ASSERT_TRUE(ticketOnDisk(job));
    EXPECT_EQ(ticketOnDisk(job)->state, State::Recording);
    EXPECT_EQ(QUrl::fromLocalFile(ticketOf(job)), job.ticketURL());
    EXPECT_TRUE(test::await(queue.snapshot()).isEmpty()); // recording jobs are in no snapshot

    const RecordingJob finished = test::await(queue.finishRecording(begun));
    EXPECT_EQ(finished.seq, 1);
    waitStarted(job);
    // Called while the job is parked in the worker: the rewritten ticket gains the path and its
    // state stays Processing.
    test::await(queue.recordSavedMaster(job.id, QStringLiteral("/m/C1_m001.mp4")));
    EXPECT_EQ(ticketOnDisk(job)->state, State::Processing);
    EXPECT_EQ(ticketOnDisk(job)->savedMasterPath, QStringLiteral("/m/C1_m001.mp4"));
    const auto during = test::await(queue.snapshot());
    ASSERT_TRUE(during.processing);
    EXPECT_EQ(during.processing->id, job.id);
    EXPECT_EQ(worker.started.first().state, State::Processing);

    worker.gates.at(job.id).resolve();
    test::await(queue.waitUntilIdle());
    EXPECT_FALSE(QFileInfo::exists(ticketOf(job)));
    const auto last = observed.all().last();
    EXPECT_TRUE(last.isEmpty());
    // Means something only after a job has run, because the flag starts out true.
    EXPECT_TRUE(worker.onMainThread);
}

TEST_F(VideoJobQueueTest, DiscardingARecordingDeletesItsTicketOnly)
{
    // Recording jobs are in no snapshot, so beginning or discarding one gives the observer nothing
    // new to hear about.
    VideoJobQueue queue(store, std::nullopt);
    test::await(queue.start(work(), observed.observer()));
    const RecordingJob a = test::await(queue.beginRecording(makeJob(QStringLiteral("A"))));
    const RecordingJob b = test::await(queue.beginRecording(makeJob(QStringLiteral("B"))));
    EXPECT_EQ(b.seq, 2);
    test::await(queue.discardRecording(a.id));
    // An id the queue does not know is accepted without an exception and without touching the
    // other ticket.
    test::await(queue.discardRecording(QUuid::createUuid()));
    EXPECT_FALSE(QFileInfo::exists(ticketOf(a)));
    EXPECT_TRUE(QFileInfo::exists(ticketOf(b)));
    EXPECT_TRUE(observed.all().size() == 1); // only the start's snapshot
}

TEST_F(VideoJobQueueTest, FinishingAJobThatNeverBeganNumbersItOnlyWhenUnnumbered)
{
    VideoJobQueue queue(store, std::nullopt);
    worker.hold = true;
    test::await(queue.start(work(), observed.observer()));
    RecordingJob fresh = makeJob(QStringLiteral("F"));
    RecordingJob numbered = makeJob(QStringLiteral("N"));
    // A number the job already carries is kept, while the fresh job, which has none, gets 1.
    numbered.seq = 40;
    EXPECT_EQ(test::await(queue.finishRecording(fresh)).seq, 1);
    EXPECT_EQ(test::await(queue.finishRecording(numbered)).seq, 40);
    // wantsTrim sends a finished recording to AwaitingTrim. With number 41 it stands behind the
    // other two and does not hold them up.
    RecordingJob recording = makeJob(QStringLiteral("R"), true);
    recording.state = State::Recording;
    recording.seq = 41;
    EXPECT_EQ(test::await(queue.finishRecording(recording)).state, State::AwaitingTrim);
    release(fresh);
    release(numbered);
    // Returns although "R" still awaits its trim: idle means that nothing can run, not that the
    // queue is empty.
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("F"), QStringLiteral("N")}));
}

TEST_F(VideoJobQueueTest, AJobAwaitingTrimHoldsBackTheJobsBehindIt)
{
    VideoJobQueue queue(store, std::nullopt);
    test::await(queue.start(work(), observed.observer()));
    // Numbers are given when a recording begins: First is 1, Trim is 2, Last is 3. They set the
    // order of the queue, whichever recording finishes first.
    const RecordingJob first = test::await(queue.beginRecording(makeJob(QStringLiteral("First"))));
    const RecordingJob trimmed = test::await(queue.beginRecording(makeJob(QStringLiteral("Trim"), true)));
    const RecordingJob last = test::await(queue.beginRecording(makeJob(QStringLiteral("Last"))));
    test::await(queue.finishRecording(trimmed));
    test::await(queue.finishRecording(last));
    // "Last" is finished and ready, but number 2 stands ahead of it and waits for its trim.
    EXPECT_TRUE(worker.started.isEmpty());
    test::await(queue.finishRecording(first));
    ASSERT_TRUE(test::waitFor([&] { return !worker.started.isEmpty(); }));
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("First")}));
    const auto held = test::await(queue.snapshot());
    EXPECT_EQ(held.jobAwaitingTrim()->id, trimmed.id);
    // Counts "Trim" and "Last"; a job that waits behind an untrimmed one is part of the total.
    EXPECT_EQ(held.totalCount(), 2);

    // A trim for a job that is not awaiting one changes and writes nothing.
    const QByteArray before = readFile(ticketOf(last));
    test::await(queue.finishTrim(last.id, QUrl::fromLocalFile(QStringLiteral("/elsewhere.mp4"))));
    EXPECT_EQ(readFile(ticketOf(last)), before);
    EXPECT_EQ(test::await(queue.snapshot()), held);

    const QUrl cut = QUrl::fromLocalFile(store + QStringLiteral("/cut.mp4"));
    test::await(queue.finishTrim(trimmed.id, cut));
    // One finished trim frees two jobs: "Trim", which now carries the cut as its feature, and then
    // "Last".
    ASSERT_TRUE(test::waitFor([&] { return worker.started.size() == 3; }));
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("First"), QStringLiteral("Trim"), QStringLiteral("Last")}));
    EXPECT_EQ(worker.started[1].featureURL, cut);
}

TEST_F(VideoJobQueueTest, RestartTable)
{
    // The tickets are written out of number order, so the order expected below, 3, 4, 5, 6, must
    // come from seq. Numbers 7 and 9 stay out of the queue because their takes cannot be
    // recovered.
    const RecordingJob queued = makeJob(QStringLiteral("Queued"));
    const RecordingJob trim = makeJob(QStringLiteral("Trim"), true);
    const RecordingJob processing = makeJob(QStringLiteral("Processing"));
    const RecordingJob good = makeJob(QStringLiteral("Good"));
    const RecordingJob broken = makeJob(QStringLiteral("Broken"));
    RecordingJob marked = makeJob(QStringLiteral("Marked"));
    marked.interruptedUnrecoverable = true;
    putTicket(processing, 3, State::Processing);
    putTicket(queued, 5, State::Queued);
    putTicket(trim, 4, State::AwaitingTrim);
    putTicket(good, 6, State::Recording);
    putTicket(broken, 7, State::Recording);
    putTicket(marked, 9, State::Recording);
    const QByteArray processingTicket = readFile(ticketOf(processing));

    // "Marked" is left out on purpose: its mark already settles the matter, and asking about it
    // would make at() throw and list it as newly unrecoverable.
    std::map<QUuid, bool> answers{{good.id, true}, {broken.id, false}};
    {
        VideoJobQueue queue(store, std::nullopt);
        worker.hold = true;
        const auto result = test::await(queue.start(
            work(), observed.observer(), [&answers](RecordingJob job) { return answer(std::move(job), &answers); }));
        EXPECT_EQ(ids(result.resumed), (QStringList{QStringLiteral("Processing"), QStringLiteral("Trim"),
                                                    QStringLiteral("Queued"), QStringLiteral("Good")}));
        // The ticket said Processing, but the work starts over, so the job comes back as Queued.
        EXPECT_EQ(result.resumed[0].state, State::Queued);
        EXPECT_EQ(ids(result.recovered), QStringList{QStringLiteral("Good")});
        EXPECT_EQ(result.recovered[0].state, State::Queued);
        EXPECT_EQ(ids(result.newlyUnrecoverable), QStringList{QStringLiteral("Broken")});
        EXPECT_EQ(ids(result.unrecoverable), (QStringList{QStringLiteral("Broken"), QStringLiteral("Marked")}));
        // The verdicts are on disk when the start returns. A recovered take becomes Queued; a
        // broken one stays Recording and gains the mark, so a later start lists it without
        // checking again.
        EXPECT_EQ(ticketOnDisk(good)->state, State::Queued);
        EXPECT_EQ(ticketOnDisk(broken)->state, State::Recording);
        EXPECT_EQ(ticketOnDisk(broken)->interruptedUnrecoverable, true);
        // The processing job is composed again; its ticket was not rewritten at start.
        release(processing);
        EXPECT_EQ(worker.started.first().id, processing.id);
        // nextSeq lies above every loaded number, the marked one's included.
        EXPECT_EQ(test::await(queue.beginRecording(makeJob(QStringLiteral("New")))).seq, 10);
        // The ticket disappears only after the queue has handled the job's success, so its absence
        // shows that "Trim" is now at the head.
        worker.gates.at(processing.id).resolve();
        ASSERT_TRUE(test::waitFor([&] { return !QFileInfo::exists(ticketOf(processing)); }));
        // The queue goes away with "Trim" at its head, as a quit would leave it.
        test::await(queue.waitUntilIdle());
    }
    EXPECT_NE(processingTicket, QByteArray());

    VideoJobQueue again(store, std::nullopt);
    // Drops the old gates and turns hold off. By now the first queue's work has ended, so no
    // coroutine still uses this worker.
    worker = Worker{};
    const auto second = test::await(again.start(work(), observed.observer()));
    // "New" was still recording when the queue went away; the first form recovers it.
    EXPECT_EQ(ids(second.resumed), (QStringList{QStringLiteral("Trim"), QStringLiteral("Queued"), QStringLiteral("Good"),
                                                QStringLiteral("New")}));
    // "New" has number 10 and so comes last in resumed. "Good" is not listed here again, since its
    // ticket was rewritten as Queued by the first start.
    EXPECT_EQ(ids(second.recovered), QStringList{QStringLiteral("New")});
    EXPECT_TRUE(second.newlyUnrecoverable.isEmpty());
    EXPECT_EQ(ids(second.unrecoverable), (QStringList{QStringLiteral("Broken"), QStringLiteral("Marked")}));
    // "Trim" heads the queue, so nothing runs.
    test::await(again.waitUntilIdle());
    EXPECT_TRUE(worker.started.isEmpty());
}

TEST_F(VideoJobQueueTest, FirstFormRecoversEveryUnmarkedRecording)
{
    const RecordingJob a = makeJob(QStringLiteral("A"));
    putTicket(a, 2, State::Recording);
    VideoJobQueue queue(store, std::nullopt);
    worker.hold = true;
    // Without a recovery check no take is questioned: a Recording ticket that bears no mark counts
    // as recovered and goes straight to the worker.
    const auto result = test::await(queue.start(work(), observed.observer()));
    EXPECT_EQ(ids(result.recovered), QStringList{QStringLiteral("A")});
    waitStarted(a);
    EXPECT_EQ(test::await(queue.snapshot()).processing->id, a.id);
    worker.gates.at(a.id).resolve();
    test::await(queue.waitUntilIdle());
}

TEST_F(VideoJobQueueTest, LoadingIsStrictAboutNamesAndDuplicates)
{
    const RecordingJob a = makeJob(QStringLiteral("A"));
    putTicket(a, 1, State::Queued);
    // The same job under a second name is not the ticket this queue would write: skipped and kept.
    RecordingJob copy = a;
    copy.seq = 1;
    // Its content names take-A.mp4, so the name that would fit is take-A.mp4.ticket.
    writeFile(store + QStringLiteral("/copy.ticket"), copy.toTicket());
    // Other letter case is not a ticket.
    const RecordingJob upper = makeJob(QStringLiteral("Upper"));
    RecordingJob upperJob = upper;
    upperJob.seq = 2;
    // Passed over entirely: it shows up neither among the resumed jobs nor among the damaged
    // tickets.
    writeFile(ticketOf(upper).replace(QStringLiteral(".ticket"), QStringLiteral(".TICKET")), upperJob.toTicket());
    writeFile(store + QStringLiteral("/garbage.mp4.ticket"), "{");

    // A ticket naming a victim's take must not let the queue delete the victim's ticket.
    const RecordingJob victim = makeJob(QStringLiteral("Victim"));
    putTicket(victim, 8, State::AwaitingTrim);
    RecordingJob forged = makeJob(QStringLiteral("Forged"));
    forged.rawURL = victim.rawURL;
    forged.seq = 3;
    // The file is named after its own customer, but the take inside is the victim's, so name and
    // content disagree and the ticket is refused.
    writeFile(store + QStringLiteral("/take-Forged.mp4.ticket"), forged.toTicket());

    // A kept-aside name already taken by an earlier start is not replaced.
    writeFile(store + QStringLiteral("/garbage.mp4.ticket.damaged"), "older");
    const QByteArray forgedTicket = readFile(store + QStringLiteral("/take-Forged.mp4.ticket"));

    const test::LogCapture log;
    VideoJobQueue queue(store, std::nullopt);
    const auto result = test::await(queue.start(work(), observed.observer()));
    EXPECT_EQ(ids(result.resumed), (QStringList{QStringLiteral("A"), QStringLiteral("Victim")}));
    test::await(queue.waitUntilIdle());
    // "Victim" awaits a trim and does not run, so its ticket must still be there at the end.
    EXPECT_EQ(ids(worker.started), QStringList{QStringLiteral("A")});
    // Each unusable ticket is kept aside under a name no start reads again, and listed.
    QStringList damaged = result.damagedTickets;
    // Sorted so that the test does not depend on the order in which the folder is read.
    damaged.sort();
    // The name kept aside is the old one plus ".damaged". For garbage that name is taken, so the
    // next is ".damaged-2".
    EXPECT_EQ(damaged, (QStringList{store + QStringLiteral("/copy.ticket.damaged"),
                                    store + QStringLiteral("/garbage.mp4.ticket.damaged-2"),
                                    store + QStringLiteral("/take-Forged.mp4.ticket.damaged")}));
    EXPECT_EQ(readFile(store + QStringLiteral("/garbage.mp4.ticket.damaged")), "older");
    EXPECT_EQ(readFile(store + QStringLiteral("/garbage.mp4.ticket.damaged-2")), "{");
    EXPECT_EQ(readFile(store + QStringLiteral("/take-Forged.mp4.ticket.damaged")), forgedTicket);
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/copy.ticket")));
    EXPECT_TRUE(QFileInfo::exists(ticketOf(victim)));
    EXPECT_EQ(log.messages(QStringLiteral("jobs")).filter(QStringLiteral("kept aside")).size(), 3);

    VideoJobQueue again(store, std::nullopt);
    // No work function is passed, since the test reads only what the start loaded.
    EXPECT_TRUE(test::await(again.start({}, observed.observer())).damagedTickets.isEmpty());
}

TEST_F(VideoJobQueueTest, ATicketThatCannotBeWrittenIsReportedAndTheOldOneStaysWhole)
{
    const RecordingJob recovered = makeJob(QStringLiteral("Recovered"));
    putTicket(recovered, 1, State::Recording);
    const QByteArray before = readFile(ticketOf(recovered));
    // The ticket must be well above the 64 byte limit set below, or the limited write would fit
    // and the test would prove nothing.
    ASSERT_GT(before.size(), 200);

    const test::LogCapture log;
    VideoJobQueue queue(store, std::nullopt);
    worker.hold = true;
    // Declared outside the block so that it outlives the limit, which must end before the writes
    // that are meant to succeed.
    VideoJobQueue::StartResult result;
    {
        // A full disk, as far as this process can tell.
        const test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isActive());
        result = test::await(queue.start(work(), observed.observer()));
    }
    ASSERT_EQ(result.unsavedTickets.size(), 1);
    // The entry begins with the ticket's path and may go on after it, so only the start of the
    // string is compared.
    EXPECT_TRUE(result.unsavedTickets[0].startsWith(ticketOf(recovered))) << result.unsavedTickets[0].toStdString();
    EXPECT_EQ(ids(result.recovered), QStringList{QStringLiteral("Recovered")});
    // The job is recovered in memory while the disk still holds the full Recording ticket, so a
    // failed write loses nothing that a later start needs.
    EXPECT_EQ(readFile(ticketOf(recovered)), before);
    // The worker takes the job at once, and that write fails too.
    EXPECT_GE(log.messages(QStringLiteral("jobs")).filter(QStringLiteral("could not be written")).size(), 1);
    // A later write that succeeds clears it.
    release(recovered);
    test::await(queue.waitUntilIdle());
    EXPECT_TRUE(test::await(queue.snapshot()).unsavedTickets.isEmpty());

    // After the start: the snapshot lists the job until its ticket is written.
    RecordingJob later = test::await(queue.beginRecording(makeJob(QStringLiteral("Later"))));
    const QByteArray recording = readFile(ticketOf(later));
    // Makes the finish park the job in AwaitingTrim. The worker then cannot take it and write its
    // ticket again, outside the limit, before the snapshot is read.
    later.wantsTrim = true;
    {
        const test::FileSizeLimit limit(64);
        later = test::await(queue.finishRecording(later));
    }
    EXPECT_EQ(test::await(queue.snapshot()).unsavedTickets, QList<QUuid>{later.id});
    // The failed write left the bytes from beginRecording in place, so disk and memory differ
    // until the trim is finished.
    EXPECT_EQ(readFile(ticketOf(later)), recording);
    test::await(queue.finishTrim(later.id, QUrl::fromLocalFile(store + QStringLiteral("/take-Later-trimmed.mp4"))));
    EXPECT_TRUE(test::await(queue.snapshot()).unsavedTickets.isEmpty());
    // Written again: the worker may already have taken it.
    EXPECT_EQ(ticketOnDisk(later)->featureURL, QUrl::fromLocalFile(store + QStringLiteral("/take-Later-trimmed.mp4")));
    release(later);
    test::await(queue.waitUntilIdle());
}

namespace {

QCoro::Task<bool> throwingCheck(RecordingJob)
{
    // The co_return below is not reached, but it makes this a coroutine. The exception therefore
    // travels in the Task and comes out where the queue awaits it, not from the call.
    throw std::runtime_error("cannot open the take");
    co_return true;
}

} // namespace

TEST_F(VideoJobQueueTest, ATakeWhoseRecoveryCheckThrowsIsMarkedReportedAndLogged)
{
    const RecordingJob take = makeJob(QStringLiteral("Unchecked"));
    putTicket(take, 1, State::Recording);
    const test::LogCapture log;
    VideoJobQueue queue(store, std::nullopt);
    const auto result = test::await(queue.start(work(), observed.observer(), &throwingCheck));
    // A check that throws counts like a "no": the take is marked and listed as unrecoverable. It
    // is listed a second time with the exception's text, so the two cases can be told apart.
    EXPECT_EQ(ids(result.newlyUnrecoverable), QStringList{QStringLiteral("Unchecked")});
    ASSERT_EQ(result.uncheckedRecoveries.size(), 1);
    EXPECT_EQ(result.uncheckedRecoveries[0].first.id, take.id);
    EXPECT_TRUE(result.uncheckedRecoveries[0].second.contains(QStringLiteral("cannot open the take")));
    const QStringList lines = log.messages(QStringLiteral("jobs"));
    // An ASSERT, because the next check indexes the first matching line.
    ASSERT_EQ(lines.filter(QStringLiteral("recovery check")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("recovery check"))[0].contains(QStringLiteral("cannot open the take")));
    EXPECT_EQ(ticketOnDisk(take)->interruptedUnrecoverable, true);
}

TEST_F(VideoJobQueueTest, TwoTicketsOfOneJobYieldOneJob)
{
    RecordingJob a = makeJob(QStringLiteral("A"));
    ASSERT_TRUE(QDir().mkpath(legacy));
    a.seq = 1;
    writeFile(legacy + QStringLiteral("/a.json"), a.toTicket());
    // Set after the legacy ticket was written, so the two share id and take but differ here: the
    // legacy one has no path, the store's has /m/A.mp4. The empty path expected below is thus the
    // legacy ticket's content.
    a.savedMasterPath = QStringLiteral("/m/A.mp4");
    putTicket(a, 1, State::Queued);
    VideoJobQueue queue(store, legacy);
    const auto result = test::await(queue.start({}, observed.observer()));
    ASSERT_EQ(result.resumed.size(), 1);
    // The store folder's ticket is read after the migration and wins.
    EXPECT_EQ(result.resumed[0].savedMasterPath, std::nullopt);
}

TEST_F(VideoJobQueueTest, MigratesLegacyTicketsAndRemovesTheEmptyFolder)
{
    ASSERT_TRUE(QDir().mkpath(legacy));
    RecordingJob inStore = makeJob(QStringLiteral("InStore"));
    // Numbered against the file names: in.json holds 2 and out.json holds 1, so the resumed order
    // must come from seq.
    inStore.seq = 2;
    // A take the old version left outside the store folder must survive the next start too.
    RecordingJob outside = makeJob(QStringLiteral("Outside"), false, dir.path() + QStringLiteral("/WorkingFolderForCamera"));
    outside.seq = 1;
    writeFile(legacy + QStringLiteral("/in.json"), inStore.toTicket());
    writeFile(legacy + QStringLiteral("/out.json"), outside.toTicket());
    // A readable ticket whose extension is in the wrong case: it is neither migrated nor deleted,
    // and it is missing from the resumed jobs.
    writeFile(legacy + QStringLiteral("/upper.JSON"), makeJob(QStringLiteral("Upper")).toTicket());
    {
        VideoJobQueue queue(store, legacy);
        const auto result = test::await(queue.start({}, observed.observer()));
        EXPECT_EQ(ids(result.resumed), (QStringList{QStringLiteral("Outside"), QStringLiteral("InStore")}));
        EXPECT_FALSE(QFileInfo::exists(legacy + QStringLiteral("/in.json")));
        EXPECT_FALSE(QFileInfo::exists(legacy + QStringLiteral("/out.json")));
        EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("/upper.JSON")));
        EXPECT_TRUE(QFileInfo::exists(legacy)); // the other-case file keeps it
        EXPECT_TRUE(QFileInfo::exists(ticketOf(inStore)));
        EXPECT_FALSE(QFileInfo::exists(outside.ticketURL().toLocalFile())); // nothing written outside
    }
    // With its last file gone the legacy folder is empty, so the second start can remove it.
    QFile::remove(legacy + QStringLiteral("/upper.JSON"));
    VideoJobQueue again(store, legacy);
    const auto second = test::await(again.start({}, observed.observer()));
    // out.json is gone and nothing was written beside the take, so "Outside" coming back proves
    // that the first start kept its ticket where a later one reads it.
    EXPECT_EQ(ids(second.resumed), (QStringList{QStringLiteral("Outside"), QStringLiteral("InStore")}));
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST_F(VideoJobQueueTest, AnUnreadableLegacyTicketStaysWithItsFolder)
{
    ASSERT_TRUE(QDir().mkpath(legacy));
    // Well-formed JSON that is not a job. In the store folder such a ticket is renamed and kept
    // aside; in the legacy folder it keeps its name.
    writeFile(legacy + QStringLiteral("/bad.json"), "{\"id\": 1}");
    VideoJobQueue queue(store, legacy);
    const auto result = test::await(queue.start({}, observed.observer()));
    EXPECT_TRUE(result.resumed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("/bad.json")));
}

TEST_F(VideoJobQueueTest, ALegacyTicketIsKeptWhenItsTicketCannotBeWritten)
{
    ASSERT_TRUE(QDir().mkpath(legacy));
    writeFile(legacy + QStringLiteral("/a.json"), makeJob(QStringLiteral("A")).toTicket());
    // A plain file at this path keeps the folder from being created, so no ticket can be written.
    writeFile(store, "a file where the store folder should be");
    VideoJobQueue queue(store, legacy);
    const auto result = test::await(queue.start({}, observed.observer()));
    // The job is taken into the queue all the same. Its legacy file is then the one copy on disk,
    // which is why it may be deleted only after the new ticket is written.
    EXPECT_EQ(ids(result.resumed), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("/a.json")));
}

TEST(VideoJobQueueSnapshot, PendingJobsAndCounts)
{
    RecordingJob::Setup s;
    s.customerID = QStringLiteral("C1");
    RecordingJob processing(s);
    processing.state = State::Processing;
    RecordingJob saved(s);
    saved.savedMasterPath = QStringLiteral("/m.mp4");
    RecordingJob waiting(s);
    waiting.customerID = QStringLiteral("c1");
    RecordingJob other(s);
    other.customerID = QStringLiteral("C2");
    RecordingJob noID(s);
    noID.customerID.reset();
    const VideoJobQueue::Snapshot snapshot{processing, {saved, waiting, other, noID}, {}, {}};
    // Two of the five match: the job in processing and "c1", since letter case is ignored. "saved"
    // is left out because it already has its master, and the other two are another customer and
    // none.
    EXPECT_EQ(snapshot.pendingJobs(QStringLiteral("C1")).size(), 2);
    EXPECT_EQ(snapshot.pendingJobs(QStringLiteral("C1")).first().state, State::Processing);
    // One customer in either Unicode normal form.
    RecordingJob decomposed(s);
    // An e followed by a combining mark, against the single character in the query below, whose z
    // is also lower case. Form and case are evened out but the accent counts, so plain "Zoe" finds
    // nothing.
    decomposed.customerID = QString::fromUtf16(u"Zoe\u0308");
    const VideoJobQueue::Snapshot zoe{std::nullopt, {decomposed}, {}, {}};
    EXPECT_EQ(zoe.pendingJobs(QString::fromUtf16(u"zo\u00eb")).size(), 1);
    EXPECT_EQ(zoe.pendingJobs(QStringLiteral("Zoe")).size(), 0);
    // One in processing plus four waiting. Unlike pendingJobs, the total includes the job whose
    // master is already saved.
    EXPECT_EQ(snapshot.totalCount(), 5);
    EXPECT_FALSE(snapshot.isEmpty());
    EXPECT_EQ(snapshot.jobAwaitingTrim(), std::nullopt);
    EXPECT_TRUE(VideoJobQueue::Snapshot{}.isEmpty());
}

TEST_F(VideoJobQueueTest, GoingAwayMidJobLeavesTheTicketForTheNextStart)
{
    const RecordingJob job = makeJob(QStringLiteral("A"));
    const RecordingJob later = makeJob(QStringLiteral("B"));
    {
        VideoJobQueue queue(store, std::nullopt);
        worker.hold = true;
        test::await(queue.start(work(), observed.observer()));
        test::await(queue.finishRecording(job));
        waitStarted(job);
        // A kick is still on its way when the queue goes away.
        test::await(queue.finishRecording(later));
    }
    // The work returns after its queue is gone; nothing of the queue is touched.
    worker.gates.at(job.id).resolve();
    // Gives the resumed work a chance to run to its end before the disk is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(ticketOnDisk(job));
    // The work returned normally, but with no queue left to note the success the ticket stays as
    // it was, and the next start composes the job again.
    EXPECT_EQ(ticketOnDisk(job)->state, State::Processing);

    // Must come after the parked work has returned, because doWork still reads this worker once
    // its gate opens.
    worker = Worker{};
    VideoJobQueue again(store, std::nullopt);
    const auto result = test::await(again.start(work(), observed.observer()));
    EXPECT_EQ(ids(result.resumed), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    test::await(again.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_FALSE(QFileInfo::exists(ticketOf(job)));
}

TEST_F(VideoJobQueueTest, ATicketWithTheLargestSequenceNumberStillLoads)
{
    // A ticket is outside input; the largest number must not overflow the next one.
    const RecordingJob odd = makeJob(QStringLiteral("Odd"));
    // Adding 1 to 9223372036854775807 overflows a qint64, which is undefined behaviour in C++.
    // AwaitingTrim keeps the job from running, so the test is about loading alone.
    putTicket(odd, std::numeric_limits<qint64>::max(), State::AwaitingTrim);
    VideoJobQueue queue(store, std::nullopt);
    const auto result = test::await(queue.start(work(), observed.observer()));
    EXPECT_EQ(ids(result.resumed), QStringList{QStringLiteral("Odd")});
}

TEST_F(VideoJobQueueTest, AFailedJobKeepsItsTicketAndIsRetriedABoundedNumberOfTimes)
{
    const RecordingJob bad = makeJob(QStringLiteral("Bad"));
    const RecordingJob good = makeJob(QStringLiteral("Good"));
    // Matched by customer, so each run of this job fails until the set is cleared.
    worker.failing = {QStringLiteral("Bad")};
    {
        VideoJobQueue queue(store, std::nullopt);
        test::await(queue.start(work(), observed.observer()));
        test::await(queue.finishRecording(bad));
        test::await(queue.finishRecording(good));
        test::await(queue.waitUntilIdle());
        // The failure holds nothing up, and only the good job's ticket goes.
        EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("Bad"), QStringLiteral("Good")}));
        EXPECT_FALSE(QFileInfo::exists(ticketOf(good)));
        ASSERT_TRUE(ticketOnDisk(bad));
        EXPECT_EQ(ticketOnDisk(bad)->state, State::Failed);
        EXPECT_EQ(ticketOnDisk(bad)->failureCount, 1);
        const auto snapshot = test::await(queue.snapshot());
        EXPECT_TRUE(snapshot.isEmpty()) << "a failed job does not keep the station busy";
        EXPECT_EQ(ids(snapshot.failed), QStringList{QStringLiteral("Bad")});
    }
    // Each start tries it again until it has failed kMaxAttempts times.
    for (qint64 attempt = 2; attempt <= VideoJobQueue::kMaxAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        // Cleared while no queue exists, so the list shows the runs of this pass alone. The count
        // starts at 2 because the first queue has used one attempt.
        worker.started.clear();
        VideoJobQueue queue(store, std::nullopt);
        const auto result = test::await(queue.start(work(), observed.observer()));
        EXPECT_EQ(ids(result.retried), QStringList{QStringLiteral("Bad")});
        // A retried job is listed twice: in retried, and in resumed along with whatever else goes
        // back into the queue.
        EXPECT_EQ(ids(result.resumed), QStringList{QStringLiteral("Bad")});
        test::await(queue.waitUntilIdle());
        EXPECT_EQ(ids(worker.started), QStringList{QStringLiteral("Bad")});
        // The count lives in the ticket, which is how the limit holds across queues.
        EXPECT_EQ(ticketOnDisk(bad)->failureCount, attempt);
    }
    worker.started.clear();
    {
        VideoJobQueue queue(store, std::nullopt);
        const auto result = test::await(queue.start(work(), observed.observer()));
        EXPECT_TRUE(result.resumed.isEmpty());
        // At the limit the job moves from resumed to failed: it is still reported, but not run.
        EXPECT_EQ(ids(result.failed), QStringList{QStringLiteral("Bad")});
        EXPECT_EQ(ids(test::await(queue.snapshot()).failed), QStringList{QStringLiteral("Bad")});
        test::await(queue.waitUntilIdle());
        EXPECT_TRUE(worker.started.isEmpty());
        EXPECT_EQ(ticketOnDisk(bad)->state, State::Failed) << "kept for the operator, never deleted";
    }
    // A retry that succeeds deletes the ticket.
    RecordingJob again = *ticketOnDisk(bad);
    // Puts the job back under the limit by hand; its state on disk is still Failed, so the next
    // start picks it up as a retry.
    again.failureCount = 1;
    writeFile(ticketOf(bad), again.toTicket());
    worker.failing.clear();
    VideoJobQueue queue(store, std::nullopt);
    test::await(queue.start(work(), observed.observer()));
    test::await(queue.waitUntilIdle());
    EXPECT_FALSE(QFileInfo::exists(ticketOf(bad)));
}

TEST_F(VideoJobQueueTest, AJobTakenBeforeTheStartIsNotLoadedTwiceFromItsTicket)
{
    VideoJobQueue queue(store, std::nullopt);
    // The queue takes jobs before its start, and writes their tickets. The start then finds on
    // disk a job it already holds in memory and must not add it again.
    const RecordingJob early = test::await(queue.finishRecording(makeJob(QStringLiteral("Early"))));
    const RecordingJob recording = test::await(queue.beginRecording(makeJob(QStringLiteral("Recording"))));
    ASSERT_TRUE(ticketOnDisk(early));
    const auto result = test::await(queue.start(work(), observed.observer()));
    EXPECT_EQ(ids(result.resumed), QStringList{QStringLiteral("Early")});
    // On disk this take looks just like an interrupted one. What tells them apart is that the
    // queue still has it in memory as recording.
    EXPECT_TRUE(result.recovered.isEmpty()) << "a take still recording in this run is not recovered";
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), QStringList{QStringLiteral("Early")});
    // The start leaves the number given before it untouched.
    EXPECT_EQ(test::await(queue.finishRecording(recording)).seq, recording.seq);
}

TEST_F(VideoJobQueueTest, FailedJobsAreQueuedAgainWhileTheQueueRunsNeverAheadOfTheJobInProcessing)
{
    const RecordingJob bad = makeJob(QStringLiteral("Bad"));
    const RecordingJob busy = makeJob(QStringLiteral("Busy"));
    const RecordingJob later = makeJob(QStringLiteral("Later"));
    worker.failing = {QStringLiteral("Bad")};
    VideoJobQueue queue(store, std::nullopt);
    test::await(queue.start(work(), observed.observer()));
    test::await(queue.finishRecording(bad));
    test::await(queue.waitUntilIdle());
    ASSERT_EQ(ids(test::await(queue.snapshot()).failed), QStringList{QStringLiteral("Bad")});

    // A newer job is composing when the failed one is queued again.
    worker.hold = true;
    // "Bad" ran without hold the first time, so its gate is still free for the second run, which
    // should now succeed.
    worker.failing.clear();
    test::await(queue.finishRecording(busy));
    waitStarted(busy);
    EXPECT_EQ(ids(test::await(queue.retryFailed())), QStringList{QStringLiteral("Bad")});
    test::await(queue.finishRecording(later));
    const auto snapshot = test::await(queue.snapshot());
    ASSERT_TRUE(snapshot.processing);
    EXPECT_EQ(snapshot.processing->customerID, QStringLiteral("Busy"));
    // The numbers are Bad 1, Busy 2 and Later 3. "Bad" goes ahead of "Later" by its number, but
    // not ahead of "Busy", which is already in processing.
    EXPECT_EQ(ids(snapshot.waiting), (QStringList{QStringLiteral("Bad"), QStringLiteral("Later")}));
    EXPECT_TRUE(snapshot.failed.isEmpty());
    // Queueing a failed job again changes memory only; its ticket is rewritten when the work
    // begins.
    EXPECT_EQ(ticketOnDisk(bad)->state, State::Failed) << "until the worker takes it";

    release(busy);
    release(bad);
    release(later);
    test::await(queue.waitUntilIdle());
    EXPECT_EQ(ids(worker.started), (QStringList{QStringLiteral("Bad"), QStringLiteral("Busy"), QStringLiteral("Bad"), QStringLiteral("Later")}));
    EXPECT_FALSE(QFileInfo::exists(ticketOf(bad)));

    // A job that has failed kMaxAttempts times stays kept.
    RecordingJob spent = makeJob(QStringLiteral("Spent"));
    worker.hold = false;
    worker.failing = {QStringLiteral("Spent")};
    // The first pass finishes the recording and the later ones retry it, so the job fails
    // kMaxAttempts times within one run. Retries asked for here count towards the same limit as
    // those made by a start.
    for (qint64 attempt = 0; attempt < VideoJobQueue::kMaxAttempts; ++attempt) {
        if (attempt == 0)
            test::await(queue.finishRecording(spent));
        else
            EXPECT_EQ(ids(test::await(queue.retryFailed())), QStringList{QStringLiteral("Spent")});
        test::await(queue.waitUntilIdle());
    }
    // Nothing is queued again at the limit, yet the job stays in the failed list.
    EXPECT_TRUE(test::await(queue.retryFailed()).isEmpty());
    EXPECT_EQ(ids(test::await(queue.snapshot()).failed), QStringList{QStringLiteral("Spent")});
}
