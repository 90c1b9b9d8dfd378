/*
 * Runs recorded takes through a work function one at a time, in seq order, and keeps a ticket file
 * per job so that the queue survives a restart. The shared state is touched only by functions run
 * on the serial executor, and by the destructor once that executor is gone. A take goes from
 * beginRecording() to finishRecording(), perhaps waits for finishTrim(), and is then taken by
 * workerStep(). That hands it to the owner's thread, where processJob() awaits the work and posts
 * finishJob() and the next workerStep() back. No job runs before start() has supplied the work.
 */
#include "QuilVideoCore/VideoJobQueue.h"

#include "LocalFiles.h"

#include "QuilVideoCore/RecordDecodingError.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Completion.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SerialExecutor.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>

namespace quil {

namespace {

// A ticket is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxTicketBytes = 1 << 20;

const QString kTicketSuffix = QStringLiteral(".") + RecordingJob::ticketExtension;
const QString kLegacySuffix = QStringLiteral(".json");

void sortBySeq(QList<RecordingJob> &jobs)
{
    std::stable_sort(jobs.begin(), jobs.end(), [](const RecordingJob &a, const RecordingJob &b) { return a.seq < b.seq; });
}

// Sorts the jobs that wait; a job in processing stays at the head.
void sortWaiting(QList<RecordingJob> &jobs)
{
    // makeSnapshot() and the worker know the running job by its place at the head, so it must not
    // move. With seq 5 processing and 9 and 2 behind it, the result is 5, 2, 9.
    const auto from = !jobs.isEmpty() && jobs.first().state == RecordingJob::State::Processing ? jobs.begin() + 1 : jobs.begin();
    std::stable_sort(from, jobs.end(), [](const RecordingJob &a, const RecordingJob &b) { return a.seq < b.seq; });
}

// Names of one folder level, hidden ones included; none when it cannot be listed.
std::optional<QStringList> listNames(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Turns a refused name into an empty result, so that callers skip one odd file instead of ending a
// whole scan.
std::optional<QString> child(const QString &folder, const QString &name)
{
    try {
        return FileSystem::childPath(folder, name);
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

// A job read from a ticket, or why none could be.
struct TicketRead {
    std::optional<RecordingJob> job;
    QString problem;
};

TicketRead readTicketExplained(const QString &path)
{
    // Only regular files: opening a pipe left under a ticket's name would block the queue.
    if (!QFileInfo(path).isFile())
        return {std::nullopt, QStringLiteral("not a regular file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // Checked before readAll(), so an oversized file is never loaded into memory. The limit is
    // 1,048,576 bytes, and a file of just that size is still read.
    if (file.size() > kMaxTicketBytes)
        return {std::nullopt, QStringLiteral("%1 bytes, too large for a ticket").arg(file.size())};
    try {
        return {RecordingJob::fromTicket(file.readAll()), QString()};
    } catch (const RecordDecodingError &error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

std::optional<RecordingJob> readTicket(const QString &path)
{
    return readTicketExplained(path).job;
}

QString describe(const std::exception_ptr &thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an unknown exception");
    }
}

} // namespace

// Everything the operations share. Code on the owner's thread reaches it only by running a
// function on the executor, which is why no lock is needed.
struct VideoJobQueue::State {
    // Waiting jobs in seq order, with the job being processed, if there is one, at the head.
    QList<RecordingJob> jobs;
    QList<RecordingJob> failed;
    // Takes begun but neither finished nor discarded; the entry keeps the seq that
    // finishRecording() gives back to the job.
    std::map<QUuid, RecordingJob> recording;
    // Jobs whose last ticket write failed. An id leaves the list when a later write succeeds or
    // the ticket is deleted.
    QList<QUuid> unsavedTickets;
    // Starts at 1, so that a seq of 0 can mean a job that was never numbered.
    qint64 nextSeq = 1;
    Work work;
    Observer observer;
    // Stays true from kickWorker() across all jobs run in a row, until workerStep() finds a head
    // it cannot run.
    bool workerRunning = false;
    std::vector<Completion<void>> idleWaiters;
};

// --- Snapshot ---------------------------------------------------------------

std::optional<RecordingJob> VideoJobQueue::Snapshot::jobAwaitingTrim() const
{
    for (const RecordingJob &job : waiting) {
        if (job.state == RecordingJob::State::AwaitingTrim)
            return job;
    }
    return std::nullopt;
}

QList<RecordingJob> VideoJobQueue::Snapshot::pendingJobs(const QString &customerID) const
{
    // Jobs of this customer that have no saved master yet, the processing one first. Failed jobs
    // are not looked at.
    QList<RecordingJob> pending;
    const auto consider = [&](const RecordingJob &job) {
        if (job.customerID && FileSystem::sameName(*job.customerID, customerID) && !job.savedMasterPath)
            pending.append(job);
    };
    if (processing)
        consider(*processing);
    for (const RecordingJob &job : waiting)
        consider(job);
    return pending;
}

// --- Life -------------------------------------------------------------------

VideoJobQueue::VideoJobQueue(std::optional<QString> storeFolder, std::optional<QString> legacyStoreFolder)
    : m_storeFolder(std::move(storeFolder)),
      m_legacyStoreFolder(std::move(legacyStoreFolder)),
      m_state(std::make_unique<State>()),
      m_home(std::make_unique<QObject>()),
      m_executor(std::make_unique<SerialExecutor>(QStringLiteral("quil.jobqueue")))
{
}

VideoJobQueue::~VideoJobQueue()
{
    // Cancelled before the executor is taken down: a start() that resumes later then throws, and a
    // processJob() that resumes later returns, before either touches the queue again.
    m_alive.cancel();
    m_worker.cancel();
    // Let the executor finish what is queued while the state is still alive.
    m_executor.reset();
    std::vector<Completion<void>> waiters = std::move(m_state->idleWaiters);
    // Without this, callers suspended in waitUntilIdle() would never resume. With the executor
    // gone, no new waiter can be added.
    for (const auto &waiter : waiters)
        waiter.resolve();
}

// --- Operations -------------------------------------------------------------

QCoro::Task<VideoJobQueue::StartResult> VideoJobQueue::start(Work work, Observer observer)
{
    co_return co_await start(std::move(work), std::move(observer), RecoveryCheck());
}

QCoro::Task<VideoJobQueue::StartResult> VideoJobQueue::start(Work work, Observer observer, RecoveryCheck canRecover)
{
    // A copy kept in the coroutine, because the queue may be destroyed during a co_await. It is
    // checked after the awaits in this function before members are used again.
    const CancelToken alive = m_alive;
    auto load = [this, work, observer] {
        m_state->work = work;
        m_state->observer = observer;
        return loadTickets();
    };
    const Loaded loaded = co_await m_executor->run(std::move(load));
    alive.throwIfCancelled();

    StartResult result;
    result.unsavedTickets = loaded.unsavedTickets;
    result.damagedTickets = loaded.damagedTickets;
    // Each job is placed in its own executor call, and the recovery check is awaited between such
    // calls. The executor is thus free for other operations meanwhile, and a take may be begun or
    // finished before its ticket is reached here.
    for (RecordingJob job : loaded.jobs) {
        enum class Next { Done, AskRecovery };
        // Also moves nextSeq past each loaded seq: tickets numbered 4 and 9 leave it at 10, so new
        // takes sort behind the old ones.
        auto place = [this, job, &result]() mutable {
            // A ticket is outside input: its seq may be the largest number there is.
            if (job.seq < std::numeric_limits<qint64>::max())
                m_state->nextSeq = std::max(m_state->nextSeq, job.seq + 1);
            // Taken before the start (a take finished while an older instance
            // still ran): its ticket is this job, not a second one.
            const bool known = m_state->recording.count(job.id) > 0 ||
                               std::any_of(m_state->jobs.cbegin(), m_state->jobs.cend(),
                                           [&job](const RecordingJob &listed) { return listed.id == job.id; });
            if (known)
                return Next::Done;
            switch (job.state) {
            case RecordingJob::State::AwaitingTrim:
            case RecordingJob::State::Queued:
                m_state->jobs.append(job);
                return Next::Done;
            case RecordingJob::State::Processing:
                // Composed again from the start; the ticket is rewritten when the worker takes it.
                job.state = RecordingJob::State::Queued;
                m_state->jobs.append(job);
                return Next::Done;
            case RecordingJob::State::Failed:
                // A job that has used up its attempts is only listed as failed. Below the limit it
                // is queued again with its count kept, so the attempts add up across restarts.
                if (job.failureCount.value_or(0) >= kMaxAttempts) {
                    m_state->failed.append(job);
                    result.failed.append(job);
                    return Next::Done;
                }
                // Tried again; the ticket says failed until the worker takes it.
                job.state = RecordingJob::State::Queued;
                m_state->jobs.append(job);
                result.retried.append(job);
                return Next::Done;
            case RecordingJob::State::Recording:
                // An earlier start has already settled this take, so it is reported again without
                // asking the check a second time.
                if (job.interruptedUnrecoverable.value_or(false)) {
                    result.unrecoverable.append(job);
                    return Next::Done;
                }
                // A ticket still in the Recording state means the take never reached
                // finishRecording().
                return Next::AskRecovery;
            }
            return Next::Done;
        };
        const Next next = co_await m_executor->run(std::move(place));
        alive.throwIfCancelled();
        if (next == Next::Done)
            continue;

        // With no check given, every interrupted take counts as recoverable and is queued.
        bool recoverable = true;
        if (canRecover) {
            // Stored rather than handled in the catch block, so that a queue destroyed during the
            // check ends at throwIfCancelled() and does not mark the take as unrecoverable.
            std::exception_ptr thrown;
            try {
                recoverable = co_await canRecover(job);
            } catch (...) {
                // A check that cannot answer has not shown the take to be usable.
                recoverable = false;
                thrown = std::current_exception();
            }
            alive.throwIfCancelled();
            if (thrown) {
                const QString why = describe(thrown);
                Log::shared().error("jobs", u"job [%1]: the recovery check of take %2 failed (%3); the take is marked unrecoverable",
                                    job.id.toString(QUuid::WithoutBraces), job.rawURL.toLocalFile(), why);
                result.uncheckedRecoveries.append({job, why});
            }
        }
        // The ticket is rewritten on both branches, so the next start need not ask again. An
        // unrecoverable take keeps its Recording state plus the mark, and stays out of the job
        // list.
        auto settle = [this, job, recoverable, &result]() mutable {
            const auto save = [&](const RecordingJob &saved) {
                if (const auto failure = saveTicket(saved))
                    result.unsavedTickets.append(*failure);
            };
            if (recoverable) {
                job.state = RecordingJob::State::Queued;
                save(job);
                m_state->jobs.append(job);
                result.recovered.append(job);
            } else {
                job.interruptedUnrecoverable = true;
                save(job);
                result.newlyUnrecoverable.append(job);
                result.unrecoverable.append(job);
            }
        };
        co_await m_executor->run(std::move(settle));
        alive.throwIfCancelled();
    }

    auto finish = [this] {
        sortBySeq(m_state->jobs);
        sortBySeq(m_state->failed);
        notifyObserver();
        // As loaded: the worker takes the head only after the start has answered.
        const QList<RecordingJob> resumed = m_state->jobs;
        kickWorker();
        return resumed;
    };
    result.resumed = co_await m_executor->run(std::move(finish));
    co_return result;
}

QCoro::Task<RecordingJob> VideoJobQueue::beginRecording(RecordingJob job)
{
    // The seq is given when the take begins, not when it ends, so jobs sort by the order in which
    // the takes were started. The ticket written here, in the Recording state, is what lets a
    // later start() find a take that was cut off.
    auto begin = [this, job]() mutable {
        job.seq = m_state->nextSeq++;
        job.state = RecordingJob::State::Recording;
        m_state->recording[job.id] = job;
        saveTicket(job);
        return job;
    };
    co_return co_await m_executor->run(std::move(begin));
}

QCoro::Task<> VideoJobQueue::discardRecording(QUuid id)
{
    auto discard = [this, id] {
        // Only a take still being recorded can be discarded. For an unknown id, or one that
        // finishRecording() has already moved to the jobs, nothing happens and its ticket stays.
        const auto it = m_state->recording.find(id);
        if (it == m_state->recording.end())
            return;
        const RecordingJob job = it->second;
        m_state->recording.erase(it);
        deleteTicket(job);
    };
    co_await m_executor->run(std::move(discard));
}

QCoro::Task<RecordingJob> VideoJobQueue::finishRecording(RecordingJob job)
{
    auto finish = [this, job]() mutable {
        const auto it = m_state->recording.find(job.id);
        if (it != m_state->recording.end()) {
            // The number from beginRecording() wins over the one in the caller's copy. If takes 3
            // and 4 overlap and 4 ends first, 3 is still sorted ahead of it, unless 4 is already
            // being processed.
            job.seq = it->second.seq;
            m_state->recording.erase(it);
        } else if (job.seq == 0) {
            // A job that never went through beginRecording() is numbered now; one that arrives
            // with a seq of its own keeps it.
            job.seq = m_state->nextSeq++;
        }
        // Only the Recording state is replaced; a job handed in with another state keeps that
        // state.
        if (job.state == RecordingJob::State::Recording)
            job.state = job.wantsTrim.value_or(false) ? RecordingJob::State::AwaitingTrim : RecordingJob::State::Queued;
        m_state->jobs.append(job);
        sortWaiting(m_state->jobs);
        // Saved before kickWorker(), which may write the same ticket again as Processing. The
        // other way round, the older state would be left on disk.
        saveTicket(job);
        notifyObserver();
        kickWorker();
        return job;
    };
    co_return co_await m_executor->run(std::move(finish));
}

QCoro::Task<> VideoJobQueue::finishTrim(QUuid id, QUrl featureURL)
{
    auto trim = [this, id, featureURL] {
        const auto it = std::find_if(m_state->jobs.begin(), m_state->jobs.end(),
                                     [&](const RecordingJob &job) { return job.id == id; });
        // A second call for the same job, or one for a job that has left the list, changes
        // nothing.
        if (it == m_state->jobs.end() || it->state != RecordingJob::State::AwaitingTrim)
            return;
        it->featureURL = featureURL;
        it->state = RecordingJob::State::Queued;
        saveTicket(*it);
        notifyObserver();
        // If the trimmed job is not the head, it waits its turn: the worker starts only when the
        // head itself can run.
        kickWorker();
    };
    co_await m_executor->run(std::move(trim));
}

QCoro::Task<> VideoJobQueue::recordSavedMaster(QUuid id, QString savedMasterPath)
{
    auto record = [this, id, savedMasterPath] {
        const auto it = std::find_if(m_state->jobs.begin(), m_state->jobs.end(),
                                     [&](const RecordingJob &job) { return job.id == id; });
        if (it == m_state->jobs.end())
            return;
        // Set on the queue's own entry, which may be the job now being processed. From then on
        // pendingJobs() leaves the job out, and a failed job keeps the path in its ticket.
        it->savedMasterPath = savedMasterPath;
        saveTicket(*it);
    };
    co_await m_executor->run(std::move(record));
}

QCoro::Task<QList<RecordingJob>> VideoJobQueue::retryFailed()
{
    auto retry = [this] {
        QList<RecordingJob> retried;
        auto &failed = m_state->failed;
        for (auto it = failed.begin(); it != failed.end();) {
            // Jobs at the limit stay in the failed list. The others keep their seq, so they go
            // ahead of newer waiting jobs, and their tickets say Failed until the worker takes
            // them.
            if (it->failureCount.value_or(0) >= kMaxAttempts) {
                ++it;
                continue;
            }
            RecordingJob job = *it;
            it = failed.erase(it);
            job.state = RecordingJob::State::Queued;
            m_state->jobs.append(job);
            retried.append(job);
        }
        if (!retried.isEmpty()) {
            sortWaiting(m_state->jobs);
            notifyObserver();
            kickWorker();
        }
        return retried;
    };
    co_return co_await m_executor->run(std::move(retry));
}

QCoro::Task<VideoJobQueue::Snapshot> VideoJobQueue::snapshot()
{
    auto take = [this] { return makeSnapshot(); };
    co_return co_await m_executor->run(std::move(take));
}

QCoro::Task<> VideoJobQueue::waitUntilIdle()
{
    Completion<void> idle;
    // Asked on the executor, so the worker cannot stop between the test and the adding of the
    // waiter. Idle means that no worker runs, not that the list is empty: a head awaiting its trim
    // counts as idle.
    auto check = [this, idle] {
        if (m_state->workerRunning)
            m_state->idleWaiters.push_back(idle);
        else
            idle.resolve();
    };
    co_await m_executor->run(std::move(check));
    co_await idle;
}

std::optional<QString> VideoJobQueue::ticketPath(const RecordingJob &job) const
{
    // Without a store folder or a local take there is no ticket, and the job lives in memory only.
    // Otherwise the name is the take's file name plus the suffix: "/takes/a.mov" gives "a.mov"
    // followed by the ticket suffix.
    if (!m_storeFolder || !job.rawURL.isLocalFile())
        return std::nullopt;
    const QString name = QFileInfo(job.rawURL.toLocalFile()).fileName();
    if (name.isEmpty())
        return std::nullopt;
    return child(*m_storeFolder, name + kTicketSuffix);
}

// --- Executor side ----------------------------------------------------------

VideoJobQueue::Snapshot VideoJobQueue::makeSnapshot() const
{
    Snapshot snapshot;
    const auto &jobs = m_state->jobs;
    if (!jobs.isEmpty() && jobs.first().state == RecordingJob::State::Processing) {
        snapshot.processing = jobs.first();
        snapshot.waiting = jobs.mid(1);
    } else {
        snapshot.waiting = jobs;
    }
    snapshot.failed = m_state->failed;
    snapshot.unsavedTickets = m_state->unsavedTickets;
    return snapshot;
}

void VideoJobQueue::notifyObserver()
{
    // The observer runs on the executor, inside the operation that caused the change, and gets a
    // snapshot of its own.
    if (m_state->observer)
        m_state->observer(makeSnapshot());
}

void VideoJobQueue::kickWorker()
{
    // Can be called after any change to the jobs. While the worker runs it does nothing, because
    // workerStep() is called again after each job and looks at the head itself.
    if (m_state->workerRunning || !headCanRun())
        return;
    m_state->workerRunning = true;
    workerStep();
}

bool VideoJobQueue::headCanRun() const
{
    const auto &jobs = m_state->jobs;
    // Only the head counts. One that awaits its trim holds back all jobs behind it, even those
    // that are ready, which keeps the order.
    return m_state->work && !jobs.isEmpty() && jobs.first().state != RecordingJob::State::AwaitingTrim;
}

// Takes one job or ends the run, and is entered only with workerRunning set. It does not loop: the
// next call comes from processJob() once the work is over.
void VideoJobQueue::workerStep()
{
    if (!headCanRun()) {
        m_state->workerRunning = false;
        // Moved out first, so that a waiter that resumes at once and waits again cannot change the
        // list being walked.
        std::vector<Completion<void>> waiters = std::move(m_state->idleWaiters);
        m_state->idleWaiters.clear();
        for (const auto &waiter : waiters)
            waiter.resolve();
        return;
    }
    RecordingJob &head = m_state->jobs.first();
    head.state = RecordingJob::State::Processing;
    // Written before the work begins. If the program ends during it, start() finds the ticket in
    // the Processing state and queues the job again.
    saveTicket(head);
    notifyObserver();
    // Handed over, not awaited: no flow of the queue ever waits on its own
    // executor, so nothing is left suspended when the queue goes away. Should it
    // go first, this call is dropped with m_home and the ticket brings the job back.
    QMetaObject::invokeMethod(
        m_home.get(), [this, job = head, work = m_state->work] { startJob(job, work); }, Qt::QueuedConnection);
}

void VideoJobQueue::finishJob(const QUuid &id, bool failed)
{
    // The entries come from the list, not from the copy given to the work, so what
    // recordSavedMaster() stored during the run is kept.
    auto &jobs = m_state->jobs;
    QList<RecordingJob> done;
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (it->id == id) {
            done.append(*it);
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    for (RecordingJob &job : done) {
        if (failed) {
            job.state = RecordingJob::State::Failed;
            // A job with no count yet becomes 1. This number is what start() and retryFailed()
            // hold against kMaxAttempts.
            job.failureCount = job.failureCount.value_or(0) + 1;
            saveTicket(job);
            m_state->failed.append(job);
        } else {
            // After success nothing of the job stays in the queue, neither in memory nor on disk.
            deleteTicket(job);
        }
    }
    notifyObserver();
}

std::optional<QString> VideoJobQueue::saveTicket(const RecordingJob &job)
{
    const auto path = ticketPath(job);
    // An empty result does not prove that a ticket was written: it is also the answer for a job
    // that has no ticket path.
    if (!path)
        return std::nullopt;
    try {
        FileSystem::createFolder(*m_storeFolder);
        FileSystem::writeAtomically(*path, job.toTicket());
        m_state->unsavedTickets.removeAll(job.id);
        return std::nullopt;
    } catch (const PlatformError &error) {
        // The job stays queued in memory; only its survival across a restart is at stake.
        if (!m_state->unsavedTickets.contains(job.id))
            m_state->unsavedTickets.append(job.id);
        const QString failure = *path + QStringLiteral(": ") + error.description();
        Log::shared().error("jobs", u"job [%1]: its ticket could not be written: %2", job.id.toString(QUuid::WithoutBraces),
                            failure);
        return failure;
    }
}

void VideoJobQueue::setAside(const QString &ticketPath, const QString &why, QStringList &setAsidePaths)
{
    // Renamed, never deleted: whatever it held may still be the only trace of a take.
    const QString base = ticketPath + QStringLiteral(".damaged");
    // Tries ".damaged", then ".damaged-2" up to ".damaged-100". Only a name already taken leads to
    // the next try; any other error ends the search, and the ticket is then reported under its old
    // path.
    for (int n = 1; n <= 100; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        try {
            FileSystem::rename(ticketPath, target, FileSystem::Overwrite::Refuse);
            Log::shared().error("jobs", u"ticket %1 cannot be used (%2); kept aside as %3", ticketPath, why, target);
            setAsidePaths.append(target);
            return;
        } catch (const PlatformError &error) {
            if (error.code() == EEXIST)
                continue;
            Log::shared().error("jobs", u"ticket %1 cannot be used (%2) nor kept aside: %3", ticketPath, why,
                                error.description());
            setAsidePaths.append(ticketPath);
            return;
        }
    }
    Log::shared().error("jobs", u"ticket %1 cannot be used (%2) nor kept aside: too many kept already", ticketPath, why);
    setAsidePaths.append(ticketPath);
}

void VideoJobQueue::deleteTicket(const RecordingJob &job)
{
    // The mark goes even when the job has no ticket path, since a job that is gone has nothing
    // left to save.
    m_state->unsavedTickets.removeAll(job.id);
    if (const auto path = ticketPath(job))
        QFile::remove(*path);
}

// Moves tickets from the older folder into the store folder, and needs both folders to be set.
// Files that cannot be read as a ticket are left where they are.
void VideoJobQueue::migrateLegacyTickets(std::map<QUuid, RecordingJob> &byID, QStringList &unsaved)
{
    const QString legacy = *m_legacyStoreFolder;
    const auto names = listNames(legacy);
    if (!names)
        return;
    for (const QString &name : *names) {
        if (!name.endsWith(kLegacySuffix))
            continue;
        const auto legacyPath = child(legacy, name);
        const auto job = legacyPath ? readTicket(*legacyPath) : std::nullopt;
        if (!job)
            continue;
        const auto target = ticketPath(*job);
        if (!target)
            continue; // cannot be kept in the store folder: stays where it is
        // Never overwrite another job's ticket that happens to share the name.
        if (localfiles::exists(*target)) {
            const auto present = readTicket(*target);
            if (present && present->id != job->id)
                continue;
        }
        // Listed before the write, so the job is loaded in this run even when its new ticket
        // cannot be saved.
        byID[job->id] = *job;
        if (const auto failure = saveTicket(*job))
            unsaved.append(*failure);
        // The old file goes only when something is at the new path; otherwise it stays for the
        // next start.
        if (localfiles::exists(*target))
            QFile::remove(*legacyPath);
    }
    const auto left = listNames(legacy);
    // Hidden files are listed too, so the folder is removed only when it is really empty.
    if (left && left->isEmpty())
        QDir().rmdir(legacy);
}

VideoJobQueue::Loaded VideoJobQueue::loadTickets()
{
    Loaded loaded;
    if (!m_storeFolder)
        return loaded;
    // Keyed by job id, so two tickets for one job give one entry. The store folder is read after
    // the migration, and what it holds replaces the migrated entry.
    std::map<QUuid, RecordingJob> byID;
    if (m_legacyStoreFolder)
        migrateLegacyTickets(byID, loaded.unsavedTickets);
    if (const auto names = listNames(*m_storeFolder)) {
        for (const QString &name : *names) {
            if (!name.endsWith(kTicketSuffix))
                continue;
            const auto path = child(*m_storeFolder, name);
            if (!path)
                continue;
            const TicketRead read = readTicketExplained(*path);
            if (!read.job) {
                setAside(*path, read.problem, loaded.damagedTickets);
                continue;
            }
            // A ticket must be the one this queue would write for its job, so
            // that deleting that job's ticket deletes this file and no other.
            if (ticketPath(*read.job) != path) {
                setAside(*path, QStringLiteral("it names the take %1").arg(read.job->rawURL.toString()),
                         loaded.damagedTickets);
                continue;
            }
            byID[read.job->id] = *read.job;
        }
    }
    for (auto &entry : byID)
        loaded.jobs.append(std::move(entry.second));
    // The map is ordered by id, so the order of the takes has to be restored here.
    sortBySeq(loaded.jobs);
    return loaded;
}

// --- Worker (owner's thread) ------------------------------------------------

void VideoJobQueue::startJob(RecordingJob job, Work work)
{
    // Reached through m_home's event loop, so the work starts on the thread that owns the queue
    // and not on the executor.
    m_worker.start([this, job = std::move(job), work = std::move(work)](CancelToken token) {
        return processJob(job, work, std::move(token));
    });
}

QCoro::Task<> VideoJobQueue::processJob(RecordingJob job, Work work, CancelToken token)
{
    // Copied first, because the job is moved into the work on the way.
    const QUuid id = job.id;
    bool failed = false;
    try {
        // Inside the try, so an exception thrown by the call itself counts as a failure just like
        // one from the awaited task.
        QCoro::Task<> running = work(std::move(job));
        co_await std::move(running);
    } catch (...) {
        // Kept with its ticket for a later start, whatever went wrong.
        failed = true;
    }
    if (token.isCancelled())
        co_return; // the queue is gone; the job's ticket brings it back at the next start
    // One posted function does both steps, so no other operation can come between the end of this
    // job and the choice of the next.
    m_executor->post([this, id, failed] {
        finishJob(id, failed);
        workerStep();
    });
}

} // namespace quil
