/*
 * Takes recordings through a job queue that keeps a ticket for each, has them processed, and
 * derives the status the operator sees. runStart waits for an older instance, migrates folders and
 * starts the queue, whose jobs enter through runWork and are held there until the start has been
 * reported. Take events line up in m_chain, so the queue gets them in the order they happened.
 * Snapshots return through setSnapshot, which refreshes the status line and wakes the retry loop
 * for failed jobs. The coroutines outlive single calls, so after a wait they test a token or
 * QPointer before using members again.
 */
#include "Jobs/RecordingJobs.h"

#include "Common/PipelineProvider.h"
#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/Completion.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

#include <sys/statvfs.h>

namespace quil {

namespace {

using namespace std::chrono_literals;

const QString kBusName = QStringLiteral("org.quil.QuilVideo");

// Another process owns our session-bus name: an older instance that has not ended yet.
bool olderInstanceOnBus()
{
    // Without a session bus, or when the owner can't be learned, the answer is false: the start is
    // then not held up.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const auto owner = bus->serviceOwner(kBusName);
    if (!owner.isValid() || owner.value().isEmpty())
        return false;
    // The name may be owned by this very process, which is no reason to wait, so the process IDs
    // are compared. Both sides are widened to qint64 to avoid mixing signed and unsigned values.
    const auto pid = bus->servicePid(kBusName);
    return pid.isValid() && qint64(pid.value()) != QCoreApplication::applicationPid();
}

QString fileName(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

// The form in which m_recordingPaths holds its entries. Insert and remove must both use it, or
// "/v/./a.mov" would not match "/v/a.mov". Symbolic links are not resolved.
QString standardized(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// What the queue hears of a job that failed: it keeps the ticket.
class JobFailed : public std::runtime_error {
public:
    JobFailed() : std::runtime_error("job failed") {}
};

// Lets a step that has nothing to await fit the task type enqueue expects.
QCoro::Task<> nothing()
{
    co_return;
}

// Fits a task with a result to the chain's plain task type. The parameter keeps the task alive in
// this coroutine's frame until it has finished.
QCoro::Task<> dropResult(QCoro::Task<RecordingJob> task)
{
    co_await std::move(task);
}

} // namespace

// The initialisers of m_processing and m_sweeps read m_setup, and processingSetup() copies
// m_alive, so both members must be constructed before them. The lambdas only keep `this` and look
// members up when called; JobsInHand holds references, so a sweep reads the paths and snapshot of
// that moment.
RecordingJobs::RecordingJobs(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_uploads(JobUploads::Setup{[this]() -> UserDefaults & { return defaults(); },
                                  [this](const char *step) { checkpoint(step); }})
    , m_processing(processingSetup(), processingReports(), m_uploads, this)
    , m_sweeps(JobSweeps::Setup{m_setup.storeFolder, m_setup.chapterCacheFolder, [this]() -> Clock & { return clock(); },
                                [this] { return JobSweeps::JobsInHand{m_recordingPaths, m_snapshot}; }})
{
    // A folder that cannot be made only costs the tickets' survival; the queue reports nothing.
    QDir().mkpath(m_setup.storeFolder);
    // The queue exists from here on but runs no job until runStart starts it. The
    // recordSavedMaster callback, built earlier, looks m_queue up only when called.
    m_queue = std::make_unique<VideoJobQueue>(m_setup.storeFolder, m_setup.legacyStoreFolder);
}

RecordingJobs::~RecordingJobs()
{
    // The queue goes first, so a job whose work ends now is not taken as done: its ticket stays.
    m_startTask.cancel();
    m_retryTask.cancel();
    m_chainTask.cancel();
    m_queue.reset();
    // Coroutines that kept a copy of this token find it cancelled when they resume, and return
    // without touching the destroyed members.
    m_alive.cancel();
}

RecordingJobs &RecordingJobs::shared()
{
    // Built once, on the first call, which must come after the application object exists: that
    // object becomes the parent and deletes the manager. Clock, defaults, bus and free-space
    // function stay unset here, so the system's own are used.
    static RecordingJobs *jobs = [] {
        Setup setup;
        setup.storeFolder = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName));
        setup.trimmedFolder = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kTrimmedFolderName));
        setup.legacyStoreFolder = AppPrefs::appSupportFolder() + QStringLiteral("/RecordingJobs");
        setup.chapterCacheFolder = AppPrefs::appSupportFolder() + QStringLiteral("/ChapterCacheForAVFoundation");
        setup.migrateFolders = [] { AppPrefs::migrateLegacyFolders(); };
        setup.olderInstanceRunning = olderInstanceOnBus;
        setup.retentionSweeps = true;
        setup.scriptURL = [] { return PipelineProvider::scriptURL(); };
        return new RecordingJobs(std::move(setup), QCoreApplication::instance());
    }();
    return *jobs;
}

// Runs while the constructor is still initialising members, so it may read only m_setup and
// m_alive directly. Everything else is reached through lambdas called later.
JobProcessing::Setup RecordingJobs::processingSetup()
{
    JobProcessing::Setup setup;
    setup.workingFolder = [this] { return workingFolder(); };
    setup.trimmedFolder = m_setup.trimmedFolder;
    setup.chapterCacheFolder = m_setup.chapterCacheFolder;
    setup.scriptURL = m_setup.scriptURL;
    setup.clock = [this]() -> Clock & { return clock(); };
    setup.defaults = [this]() -> UserDefaults & { return defaults(); };
    setup.bus = [this]() -> DistributedNotificationCenter & { return bus(); };
    setup.checkpoint = m_setup.checkpoint;
    setup.alive = m_alive;
    setup.recordSavedMaster = [this](QUuid job, QString master) { return m_queue->recordSavedMaster(job, master); };
    return setup;
}

JobProcessing::Reports RecordingJobs::processingReports()
{
    JobProcessing::Reports reports;
    reports.masterSaved = [this](const QUrl &master) { setLastSavedMasterURL(master); };
    reports.resultText = [this](const QString &line) { setLastResultText(line); };
    reports.composedPercent = [this](const QUuid &job, int percent) { setComposedPercent(job, percent); };
    reports.failed = [this](RecordingJob job) { return noteFailure(std::move(job)); };
    return reports;
}

// The percentage is stored with its job's ID because it is not cleared between jobs. If job A
// stopped at 40 and job B is now processing, updateDerived sees different IDs and shows no
// percentage for B.
void RecordingJobs::setComposedPercent(const QUuid &job, int percent)
{
    const std::pair<QUuid, int> value{job, percent};
    if (m_composedPercent == value)
        return;
    m_composedPercent = value;
    updateDerived();
}

// An object given in Setup wins over the shared one. It is held as a plain pointer and must
// outlive the manager; defaults() and bus() follow the same rule.
Clock &RecordingJobs::clock() const
{
    return m_setup.clock ? *m_setup.clock : Clock::system();
}

UserDefaults &RecordingJobs::defaults() const
{
    return m_setup.defaults ? *m_setup.defaults : StandardDefaults::shared();
}

DistributedNotificationCenter &RecordingJobs::bus() const
{
    return m_setup.bus ? *m_setup.bus : DistributedNotificationCenter::shared();
}

QString RecordingJobs::workingFolder() const
{
    // mkpath succeeds on a folder that exists, so asking again costs little and brings back one
    // removed during the run.
    QDir().mkpath(m_setup.storeFolder);
    return m_setup.storeFolder;
}

void RecordingJobs::checkpoint(const char *step) const
{
    if (m_setup.checkpoint)
        m_setup.checkpoint(step);
}

// --- Start ------------------------------------------------------------------

QCoro::Task<> RecordingJobs::runWork(QPointer<RecordingJobs> jobs, RecordingJob job)
{
    // The queue may call this after the manager is gone, hence the QPointer, tested anew after the
    // wait below.
    if (!jobs)
        co_return;
    // A copy, so that the wait doesn't depend on a member of an object that may be destroyed
    // meanwhile. It holds the first jobs back until reportStart has written its lines, which keeps
    // the log in order.
    const Completion<void> reported = jobs->m_startReported;
    co_await reported;
    if (!jobs)
        co_return;
    // Named first (README, Conventions: temporaries in co_await).
    QCoro::Task<bool> processing = jobs->processJob(std::move(job));
    const bool done = co_await std::move(processing);
    // The work function returns no value, so an exception is the only way to tell the queue of a
    // failure.
    if (!done)
        throw JobFailed();
}

void RecordingJobs::start()
{
    // The flag is never cleared, so a failed start isn't repeated by calling again.
    if (m_started)
        return;
    m_started = true;
    m_startTask.start([this](CancelToken token) { return runStart(std::move(token)); },
                      [this](std::exception_ptr error) {
                          // Said, and no job is left waiting for a start report that never comes.
                          Log::shared().error("jobs", QStringLiteral("Job manager start failed: ") + AsyncTask::describe(error));
                          m_startReported.resolve();
                      });
}

QCoro::Task<> RecordingJobs::waitForOlderInstance(CancelToken token)
{
    if (!m_setup.olderInstanceRunning)
        co_return;
    // The steady clock keeps the measured wait right when the wall clock is changed.
    const auto since = clock().steadyNow();
    // No limit: the older instance still owns the tickets and is on its way
    // out. The operator hears of a long wait; the window never waits for it.
    while (m_setup.olderInstanceRunning()) {
        // The flag is tested first, so the notice is logged once per wait rather than at each
        // poll.
        if (!m_waitingForOlderInstance && clock().steadyNow() - since >= kOlderInstanceNoticeAfter) {
            Log::shared().info("jobs", QStringLiteral("Waiting for an older QuilVideo to quit before processing jobs"));
            setWaitingForOlderInstance(true);
        }
        co_await clock().sleep(kOlderInstancePoll, token);
    }
    // Takes the notice out of the status line. After a short wait the flag was never set and
    // nothing changes.
    setWaitingForOlderInstance(false);
}

QCoro::Task<> RecordingJobs::runStart(CancelToken token)
{
    // The order matters: the older instance must be done with the tickets before folders are
    // moved, and the folders must be in place before the queue starts on them.
    try {
        co_await waitForOlderInstance(token);
        if (m_setup.migrateFolders) {
            // Moves and rewrites files: off the main thread (README, Conventions: temporaries in co_await).
            auto migrate = m_setup.migrateFolders;
            // The background gets its own copy of the function and so needs nothing of this
            // object.
            auto migrating = runInBackground(std::move(migrate));
            try {
                co_await std::move(migrating);
            } catch (const CancellationError &) {
                // Caught ahead of the general handler, so that a cancel ends the start instead of
                // being logged as a failed migration.
                throw;
            } catch (const std::exception &error) {
                // The old folders stay as they are; the jobs of this run go on.
                Log::shared().error("jobs", QStringLiteral("Folder migration failed: ") + QString::fromUtf8(error.what()));
            }
            if (token.isCancelled())
                co_return;
        }

        // The work and observer functions are handed to the queue and may be called late, so they
        // hold a QPointer instead of `this`.
        QPointer<RecordingJobs> self(this);
        VideoJobQueue::Work work = [self](RecordingJob job) { return runWork(self, std::move(job)); };
        VideoJobQueue::Observer observer = [self](const VideoJobQueue::Snapshot &snapshot) {
            // Called on the queue's executor: hand over to the main thread; dropped if we are gone.
            runOnMain([self, snapshot] {
                if (self)
                    self->setSnapshot(snapshot);
            });
        };
        VideoJobQueue::RecoveryCheck canRecover = [](RecordingJob job) { return rawTakeIsReadable(job.rawURL); };
        auto starting = m_queue->start(std::move(work), std::move(observer), std::move(canRecover));
        const VideoJobQueue::StartResult result = co_await std::move(starting);
        if (token.isCancelled())
            co_return;
        // Must be set before queueStarted is emitted: releaseTrimWaits may run from that signal,
        // and with the flag still false it would only connect itself again and return.
        m_queueStarted = true;
        reportStart(result);
        // Lets go the jobs held in runWork. It comes after reportStart, so their own log lines
        // follow the report.
        m_startReported.resolve();
        Q_EMIT queueStarted();
        // The sweeps protect the jobs the queue holds: they read the queue's
        // state as it is now, not as the observer's hand-over may still be.
        QCoro::Task<VideoJobQueue::Snapshot> taking = m_queue->snapshot();
        const VideoJobQueue::Snapshot current = co_await std::move(taking);
        if (token.isCancelled())
            co_return;
        setSnapshot(current);
        if (m_setup.retentionSweeps)
            co_await m_sweeps.sweepAfterStart(token);
    } catch (const CancellationError &) {
    }
}

void RecordingJobs::reportStart(const VideoJobQueue::StartResult &result)
{
    Log &log = Log::shared();
    if (!result.resumed.isEmpty()) {
        QStringList labels;
        for (const RecordingJob &job : result.resumed)
            labels << job.logLabel();
        log.info("jobs", QStringLiteral("Resuming %1 recording job(s) left by the last run: %2")
                             .arg(result.resumed.size())
                             .arg(labels.join(QStringLiteral(", "))));
    }
    for (const RecordingJob &job : result.recovered)
        log.info("jobs", job.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                             QStringLiteral("] was still recording when the app stopped — recovered after crash, queued"));
    for (const RecordingJob &job : result.newlyUnrecoverable)
        log.error("jobs", job.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                              QStringLiteral("] was still recording when the app stopped and its movie can't be opened — kept "
                                             "with its ticket, not processed"));
    for (const RecordingJob &job : result.retried)
        log.info("jobs", job.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                             QStringLiteral("] failed %1 time(s) before — trying again").arg(job.failureCount.value_or(0)));
    for (const RecordingJob &job : result.failed)
        log.error("jobs", job.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                              QStringLiteral("] failed %1 times — kept with its ticket, not processed")
                                  .arg(job.failureCount.value_or(0)));
    // Only this group also raises a notice for the operator. One job for customer 1042 and one
    // without an ID read "Recording for 1042, no ID was interrupted…".
    if (!result.newlyUnrecoverable.isEmpty()) {
        QStringList ids;
        for (const RecordingJob &job : result.newlyUnrecoverable)
            ids << job.customerID.value_or(QStringLiteral("no ID"));
        m_interruptedNotice = QStringLiteral("Recording for ") + ids.join(QStringLiteral(", ")) +
                              QStringLiteral(" was interrupted and couldn't be recovered. The raw file is kept in App working "
                                             "files ▸ Recording.");
        Q_EMIT interruptedNoticeChanged();
    }
}

void RecordingJobs::clearInterruptedNotice()
{
    if (!m_interruptedNotice)
        return;
    m_interruptedNotice.reset();
    Q_EMIT interruptedNoticeChanged();
}

// --- Take events --------------------------------------------------------------

void RecordingJobs::enqueue(std::function<QCoro::Task<>()> call)
{
    // Starts the draining task only when none is running; otherwise the running loop finds the new
    // call at the end of the line.
    m_chain.push_back(std::move(call));
    if (m_chainRunning)
        return;
    m_chainRunning = true;
    m_chainTask.start([this](CancelToken token) { return drainChain(std::move(token)); });
}

QCoro::Task<> RecordingJobs::drainChain(CancelToken token)
{
    // One call at a time, each after the one before has been completed.
    while (!m_chain.empty()) {
        // Taken out before it runs, as further calls may be pushed while it is awaited. The local
        // keeps the function and its captures alive until its task is done.
        auto call = std::move(m_chain.front());
        m_chain.pop_front();
        try {
            QCoro::Task<> making = call();
            co_await std::move(making);
        } catch (const std::exception &error) {
            // The calls after it still go through.
            Log::shared().error("jobs", QStringLiteral("Job queue call failed: ") + QString::fromUtf8(error.what()));
        }
        // Tested before the loop looks at m_chain again, because the destructor is what cancels
        // this task.
        if (token.isCancelled())
            co_return;
    }
    // Nothing is awaited between finding the chain empty and clearing the flag, so no call
    // enqueued on the main thread can slip in between and stay unrun.
    m_chainRunning = false;
}

// Puts a marker into the chain and waits for it. With three calls ahead the marker is the fourth,
// so all three have ended, failed ones included; calls added later don't delay it.
QCoro::Task<> RecordingJobs::chainSettled()
{
    Completion<void> settled;
    enqueue([settled] {
        settled.resolve();
        return nothing();
    });
    co_await settled;
}

void RecordingJobs::beginRecording(const RecordingJob &job)
{
    // Entered at once instead of through the chain, so a sweep leaves the take alone even before
    // the queue has written its ticket.
    m_recordingPaths.insert(standardized(job.rawURL));
    // The plain pointer holds because the destructor cancels the chain before it destroys the
    // queue.
    VideoJobQueue *queue = m_queue.get();
    // Only the ticket matters here: the queue writes it before answering.
    enqueue([queue, job] { return dropResult(queue->beginRecording(job)); });
}

void RecordingJobs::discardRecording(const RecordingJob &job)
{
    // A discarded take needs no protection, so its path goes at once, while the ticket waits its
    // turn in the chain.
    m_recordingPaths.remove(standardized(job.rawURL));
    VideoJobQueue *queue = m_queue.get();
    const QUuid id = job.id;
    enqueue([queue, id] { return queue->discardRecording(id); });
}

void RecordingJobs::finishRecording(const RecordingJob &job)
{
    enqueue([this, job] { return queueFinishRecording(job); });
}

QCoro::Task<> RecordingJobs::queueFinishRecording(RecordingJob job)
{
    // Copied before the wait: afterwards the object may be gone, and m_alive could no longer be
    // read.
    const CancelToken alive = m_alive;
    QCoro::Task<RecordingJob> finishing = m_queue->finishRecording(job);
    const RecordingJob queued = co_await std::move(finishing);
    if (alive.isCancelled())
        co_return;
    // Removed only once the queue has answered. Removed earlier, the take would for a while be in
    // neither of the two lists a sweep respects.
    m_recordingPaths.remove(standardized(job.rawURL));
    QString line = QStringLiteral("Queued ") + queued.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                   QStringLiteral("] day ") + queued.dayFolderName;
    if (job.state == RecordingJob::State::AwaitingTrim)
        line += QStringLiteral(", waiting for trim");
    Log::shared().info("jobs", line);
}

void RecordingJobs::finishRecordingIfReadable(const RecordingJob &job)
{
    enqueue([this, job]() -> QCoro::Task<> { return queueFinishIfReadable(job); });
}

QCoro::Task<> RecordingJobs::queueFinishIfReadable(RecordingJob job)
{
    const CancelToken alive = m_alive;
    const bool readable = co_await rawTakeIsReadable(job.rawURL);
    if (alive.isCancelled())
        co_return;
    if (readable) {
        Log::shared().info("jobs", QStringLiteral("Take [") + fileName(job.rawURL) +
                                       QStringLiteral("] ended with an error but is readable — kept for composing"));
        // Awaited directly, because this is already the chain's current call: waiting here for a
        // newly enqueued one would never end.
        co_await queueFinishRecording(job);
        co_return;
    }
    Log::shared().error("jobs", QStringLiteral("Take [") + fileName(job.rawURL) +
                                    QStringLiteral("] ended with an error and cannot be read — discarded"));
    m_recordingPaths.remove(standardized(job.rawURL));
    QCoro::Task<> discarding = m_queue->discardRecording(job.id);
    co_await std::move(discarding);
}

void RecordingJobs::finishTrim(const QUuid &jobID, const QUrl &featureURL)
{
    VideoJobQueue *queue = m_queue.get();
    // Through the chain, so that it reaches the queue after the finishRecording of the same job.
    enqueue([queue, jobID, featureURL] { return queue->finishTrim(jobID, featureURL); });
}

void RecordingJobs::releaseTrimWaits()
{
    // Called too early, the method puts itself off until queueStarted; the connection ends after
    // that single call.
    if (!m_queueStarted) {
        connect(this, &RecordingJobs::queueStarted, this, &RecordingJobs::releaseTrimWaits, Qt::SingleShotConnection);
        return;
    }
    for (const RecordingJob &job : m_snapshot.waiting) {
        if (job.state != RecordingJob::State::AwaitingTrim)
            continue;
        Log::shared().info("jobs", QStringLiteral("Composing ") + job.logLabel() + QStringLiteral(" [") +
                                       fileName(job.rawURL) + QStringLiteral("] untrimmed: no station shows its trim sheet"));
        // Passing the raw take as the feature means the whole recording is composed.
        finishTrim(job.id, job.rawURL);
    }
}

// --- The readability test ------------------------------------------------------

QCoro::Task<bool> RecordingJobs::rawTakeIsReadable(QUrl url)
{
    const QString path = url.toLocalFile();
    auto probing = runInBackground([path] {
        // toLocalFile gives an empty path for a URL that isn't a local file, which counts as
        // unreadable.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return false;
        try {
            // A fragmented take opens up to its last whole fragment; its length is what those hold.
            const MediaAsset asset = MediaAsset::open(path);
            const MediaTime duration = asset.duration();
            // A file that opens but holds no playable length is unreadable too. For a take that
            // ended with an error, this answer decides between keeping and discarding it.
            return duration.isValid() && duration.seconds() > 0;
        } catch (const PlatformError &) {
            return false;
        }
    });
    co_return co_await std::move(probing);
}

// --- Failed jobs, tried again ----------------------------------------------------

bool RecordingJobs::hasRetryableFailures() const
{
    // A job without a failure count counts as 0 and may be retried. Jobs that have used up
    // kMaxAttempts stay in the failed list but don't keep the retry loop going.
    return std::any_of(m_snapshot.failed.cbegin(), m_snapshot.failed.cend(), [](const RecordingJob &job) {
        return job.failureCount.value_or(0) < VideoJobQueue::kMaxAttempts;
    });
}

std::optional<QString> RecordingJobs::failureNotice() const
{
    const int failed = int(m_snapshot.failed.size());
    if (failed == 0)
        return std::nullopt;
    // Two failed jobs of which one may still be retried read "2 JOBS FAILED — take kept, trying
    // again"; the ending is dropped only when none can be.
    return (failed == 1 ? QStringLiteral("1 JOB FAILED") : QStringLiteral("%1 JOBS FAILED").arg(failed)) +
           (hasRetryableFailures() ? QStringLiteral(" — take kept, trying again") : QStringLiteral(" — take kept"));
}

QStringList RecordingJobs::failedJobFolders() const
{
    // The store folder is always included. Three failed jobs sharing one masters folder add it
    // once, so two folders are measured.
    QStringList folders{m_setup.storeFolder};
    for (const RecordingJob &job : m_snapshot.failed) {
        if (!job.mastersRootPath.isEmpty() && !folders.contains(job.mastersRootPath))
            folders << job.mastersRootPath;
    }
    return folders;
}

std::optional<qint64> RecordingJobs::leastFreeSpace(const QStringList &folders) const
{
    // Runs on a background thread for its callers here, so it reads only m_setup and its argument.
    // A folder that can't be measured is passed over; if none can, the result is empty.
    std::optional<qint64> least;
    for (const QString &folder : folders) {
        std::optional<qint64> free;
        if (m_setup.freeSpace) {
            free = m_setup.freeSpace(folder);
        } else {
            struct statvfs volume{};
            // Both factors are widened before multiplying: 2,000,000 free blocks of 4,096 bytes
            // make 8,192,000,000, more than 32 bits hold.
            if (::statvfs(QFile::encodeName(folder).constData(), &volume) == 0)
                free = qint64(volume.f_bavail) * qint64(volume.f_frsize);
        }
        if (free && (!least || *free < *least))
            least = free;
    }
    return least;
}

QCoro::Task<> RecordingJobs::noteFailure(RecordingJob job)
{
    const CancelToken alive = m_alive;
    QStringList folders{m_setup.storeFolder};
    if (!job.mastersRootPath.isEmpty())
        folders << job.mastersRootPath;
    auto measure = [this, folders] { return leastFreeSpace(folders); };
    auto measuring = runInBackground(std::move(measure));
    const std::optional<qint64> free = co_await std::move(measuring);
    if (alive.isCancelled())
        co_return;
    // One time and one free-space figure serve all failed jobs, so the latest failure decides when
    // and by which test they are retried.
    m_lastFailureAt = clock().steadyNow();
    // Set only when space was short, which makes the retry loop wait for room. With enough space,
    // or none measured, it stays empty and the loop goes by time.
    m_freeAtFailure = free && *free < kLowSpaceBytes ? free : std::nullopt;
    // The shift divides by 1,048,576: 524,288,000 bytes are logged as 500 MB.
    if (m_freeAtFailure)
        Log::shared().error("jobs", job.logLabel() + QStringLiteral(" failed with %1 MB free — tried again once there is room")
                                        .arg(*m_freeAtFailure >> 20));
    // The retries start once the queue's snapshot lists the job as failed.
}

QCoro::Task<> RecordingJobs::runFailedRetries(CancelToken token)
{
    for (;;) {
        co_await clock().sleep(kFailedJobCheckInterval, token);
        // The loop ends when no job can be retried any more; setSnapshot starts a new one when a
        // later snapshot lists such a job.
        if (token.isCancelled() || !hasRetryableFailures())
            co_return;
        bool due = false;
        QString why;
        if (m_freeAtFailure) {
            // The folder list is made anew at each check, as the failed jobs may have changed
            // since the last one.
            auto measure = [this, folders = failedJobFolders()] { return leastFreeSpace(folders); };
            auto measuring = runInBackground(std::move(measure));
            const std::optional<qint64> free = co_await std::move(measuring);
            if (token.isCancelled())
                co_return;
            // The fullest folder must have gained kSpaceBackBytes over the figure at the failure,
            // so a few freed bytes don't use up an attempt. An empty measurement counts as not
            // due.
            due = free && *free >= *m_freeAtFailure + kSpaceBackBytes;
            why = QStringLiteral("there is room again");
        } else {
            due = clock().steadyNow() - m_lastFailureAt >= kFailedJobRetryPause;
            why = QStringLiteral("after a pause");
        }
        if (!due)
            continue;
        QCoro::Task<QList<RecordingJob>> retrying = m_queue->retryFailed();
        const QList<RecordingJob> retried = co_await std::move(retrying);
        if (token.isCancelled())
            co_return;
        QStringList labels;
        for (const RecordingJob &job : retried)
            labels << job.logLabel();
        if (!retried.isEmpty())
            Log::shared().info("jobs", QStringLiteral("Trying %1 failed job(s) again (%2): %3")
                                           .arg(retried.size())
                                           .arg(why, labels.join(QStringLiteral(", "))));
        // A job that fails again notes its failure anew.
        m_freeAtFailure.reset();
        // Restarts the pause even when the queue gave back no job. A new failure with little space
        // left switches back to the test for room.
        m_lastFailureAt = clock().steadyNow();
    }
}

// --- Published state ------------------------------------------------------------

void RecordingJobs::setSnapshot(const VideoJobQueue::Snapshot &snapshot)
{
    // The same state can arrive twice, from the observer and from runStart's own query; the second
    // is dropped without signals.
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
    updateDerived();
    // Also picks up retryable failures left by an earlier run. The running test keeps it to one
    // loop however many snapshots arrive.
    if (hasRetryableFailures() && !m_retryTask.isRunning()) {
        m_retryTask.start([this](CancelToken token) { return runFailedRetries(std::move(token)); },
                          [](std::exception_ptr error) {
                              Log::shared().error("jobs", QStringLiteral("Retrying failed jobs stopped: ") +
                                                              AsyncTask::describe(error));
                          });
    }
}

void RecordingJobs::setLastResultText(const std::optional<QString> &text)
{
    if (m_lastResultText == text)
        return;
    m_lastResultText = text;
    Q_EMIT lastResultTextChanged();
    updateDerived();
}

// The status line doesn't use this URL, so updateDerived isn't needed.
void RecordingJobs::setLastSavedMasterURL(const std::optional<QUrl> &url)
{
    if (m_lastSavedMasterURL == url)
        return;
    m_lastSavedMasterURL = url;
    Q_EMIT lastSavedMasterURLChanged();
}

// Has no signal of its own; the change shows through the status line.
void RecordingJobs::setWaitingForOlderInstance(bool waiting)
{
    if (m_waitingForOlderInstance == waiting)
        return;
    m_waitingForOlderInstance = waiting;
    updateDerived();
}

// Computes the pending count and status line afresh from m_snapshot, m_composedPercent,
// m_lastResultText and m_waitingForOlderInstance. Whoever changes one of these must call it
// afterwards, or the window keeps the old text.
void RecordingJobs::updateDerived()
{
    int pending = 0;
    if (m_snapshot.processing && m_snapshot.processing->state != RecordingJob::State::Recording)
        ++pending;
    for (const RecordingJob &job : m_snapshot.waiting) {
        if (job.state != RecordingJob::State::Recording)
            ++pending;
    }

    std::optional<QString> line;
    const int waiting = int(m_snapshot.waiting.size());
    // The current job comes first, then the queue, then the last result. Customer 1042 at 40% with
    // two jobs waiting and one failed gives "Processing 1042… 40% · 2 queued · 1 failed (take
    // kept)".
    if (m_snapshot.processing) {
        line = QStringLiteral("Processing ") + m_snapshot.processing->customerID.value_or(QStringLiteral("NoID")) +
               QStringLiteral("…");
        if (m_composedPercent && m_composedPercent->first == m_snapshot.processing->id)
            *line += QStringLiteral(" %1%").arg(m_composedPercent->second);
        if (waiting > 0)
            *line += QStringLiteral(" · %1 queued").arg(waiting);
    } else if (waiting > 0) {
        line = QStringLiteral("%1 queued").arg(waiting);
        if (m_snapshot.jobAwaitingTrim())
            *line += QStringLiteral(" (waiting for trim)");
    } else if (m_lastResultText && !m_lastResultText->isEmpty()) {
        line = m_lastResultText;
    }
    // Kept takes and a held-up start stay in view whatever else goes on.
    const auto append = [&line](const QString &part) { line = line ? *line + QStringLiteral(" · ") + part : part; };
    if (!m_snapshot.failed.isEmpty())
        append(QStringLiteral("%1 failed (take kept)").arg(m_snapshot.failed.size()));
    if (m_waitingForOlderInstance)
        append(QStringLiteral("waiting for an older QuilVideo to quit"));

    // Each signal goes out only when its own value differs, so frequent percentage reports don't
    // announce an unchanged count.
    if (m_pendingJobCount != pending) {
        m_pendingJobCount = pending;
        Q_EMIT pendingJobCountChanged();
    }
    if (m_statusLine != line) {
        m_statusLine = line;
        Q_EMIT statusLineChanged();
    }
}

} // namespace quil
