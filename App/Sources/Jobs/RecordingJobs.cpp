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

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace quil {

namespace {

using namespace std::chrono_literals;

const QString kBusName = QStringLiteral("org.quil.QuilVideo");

// Another process owns our session-bus name: an older instance that has not ended yet.
bool olderInstanceOnBus()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const auto owner = bus->serviceOwner(kBusName);
    if (!owner.isValid() || owner.value().isEmpty())
        return false;
    const auto pid = bus->servicePid(kBusName);
    return pid.isValid() && qint64(pid.value()) != QCoreApplication::applicationPid();
}

QString fileName(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

QString standardized(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// What the queue hears of a job that failed: it keeps the ticket.
class JobFailed : public std::runtime_error {
public:
    JobFailed() : std::runtime_error("job failed") {}
};

QCoro::Task<> nothing()
{
    co_return;
}

QCoro::Task<> dropResult(QCoro::Task<RecordingJob> task)
{
    co_await std::move(task);
}

} // namespace

RecordingJobs::RecordingJobs(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    // A folder that cannot be made only costs the tickets' survival; the queue reports nothing.
    QDir().mkpath(m_setup.storeFolder);
    m_queue = std::make_unique<VideoJobQueue>(m_setup.storeFolder, m_setup.legacyStoreFolder);
}

RecordingJobs::~RecordingJobs()
{
    // The queue goes first, so a job whose work ends now is not taken as done: its ticket stays.
    m_startTask.cancel();
    m_chainTask.cancel();
    m_queue.reset();
    m_alive.cancel();
}

RecordingJobs &RecordingJobs::shared()
{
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
    if (!jobs)
        co_return;
    const Completion<void> reported = jobs->m_startReported;
    co_await reported;
    if (!jobs)
        co_return;
    // Named first (README, Conventions: temporaries in co_await).
    QCoro::Task<bool> processing = jobs->processJob(std::move(job));
    const bool done = co_await std::move(processing);
    if (!done)
        throw JobFailed();
}

void RecordingJobs::start()
{
    if (m_started)
        return;
    m_started = true;
    m_startTask.start([this](CancelToken token) { return runStart(std::move(token)); });
}

QCoro::Task<> RecordingJobs::waitForOlderInstance(CancelToken token)
{
    if (!m_setup.olderInstanceRunning)
        co_return;
    const auto since = clock().steadyNow();
    // No limit: the older instance still owns the tickets and is on its way
    // out. The operator hears of a long wait; the window never waits for it.
    while (m_setup.olderInstanceRunning()) {
        if (!m_waitingForOlderInstance && clock().steadyNow() - since >= kOlderInstanceNoticeAfter) {
            Log::shared().info("jobs", QStringLiteral("Waiting for an older QuilVideo to quit before processing jobs"));
            setWaitingForOlderInstance(true);
        }
        co_await clock().sleep(kOlderInstancePoll, token);
    }
    setWaitingForOlderInstance(false);
}

QCoro::Task<> RecordingJobs::runStart(CancelToken token)
{
    try {
        co_await waitForOlderInstance(token);
        if (m_setup.migrateFolders) {
            // Moves and rewrites files: off the main thread (README, Conventions: temporaries in co_await).
            auto migrate = m_setup.migrateFolders;
            auto migrating = runInBackground(std::move(migrate));
            co_await std::move(migrating);
            if (token.isCancelled())
                co_return;
        }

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
        m_queueStarted = true;
        reportStart(result);
        m_startReported.resolve();
        Q_EMIT queueStarted();
        co_await sweepAfterStart(token);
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
        auto call = std::move(m_chain.front());
        m_chain.pop_front();
        try {
            QCoro::Task<> making = call();
            co_await std::move(making);
        } catch (const std::exception &error) {
            // The calls after it still go through.
            Log::shared().error("jobs", QStringLiteral("Job queue call failed: ") + QString::fromUtf8(error.what()));
        }
        if (token.isCancelled())
            co_return;
    }
    m_chainRunning = false;
}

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
    m_recordingPaths.insert(standardized(job.rawURL));
    VideoJobQueue *queue = m_queue.get();
    // Only the ticket matters here: the queue writes it before answering.
    enqueue([queue, job] { return dropResult(queue->beginRecording(job)); });
}

void RecordingJobs::discardRecording(const RecordingJob &job)
{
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
    const CancelToken alive = m_alive;
    QCoro::Task<RecordingJob> finishing = m_queue->finishRecording(job);
    const RecordingJob queued = co_await std::move(finishing);
    if (alive.isCancelled())
        co_return;
    m_recordingPaths.remove(standardized(job.rawURL));
    QString line = QStringLiteral("Queued ") + queued.logLabel() + QStringLiteral(" [") + fileName(job.rawURL) +
                   QStringLiteral("] day ") + queued.dayFolderName;
    if (job.state == RecordingJob::State::AwaitingTrim)
        line += QStringLiteral(", waiting for trim");
    Log::shared().info("jobs", line);
}

void RecordingJobs::finishTrim(const QUuid &jobID, const QUrl &featureURL)
{
    VideoJobQueue *queue = m_queue.get();
    enqueue([queue, jobID, featureURL] { return queue->finishTrim(jobID, featureURL); });
}

// --- Published state ------------------------------------------------------------

void RecordingJobs::setSnapshot(const VideoJobQueue::Snapshot &snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
    updateDerived();
}

void RecordingJobs::setLastResultText(const std::optional<QString> &text)
{
    if (m_lastResultText == text)
        return;
    m_lastResultText = text;
    Q_EMIT lastResultTextChanged();
    updateDerived();
}

void RecordingJobs::setLastSavedMasterURL(const std::optional<QUrl> &url)
{
    if (m_lastSavedMasterURL == url)
        return;
    m_lastSavedMasterURL = url;
    Q_EMIT lastSavedMasterURLChanged();
}

void RecordingJobs::setWaitingForOlderInstance(bool waiting)
{
    if (m_waitingForOlderInstance == waiting)
        return;
    m_waitingForOlderInstance = waiting;
    updateDerived();
}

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
    if (m_snapshot.processing) {
        line = QStringLiteral("Processing ") + m_snapshot.processing->customerID.value_or(QStringLiteral("NoID")) +
               QStringLiteral("…");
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
