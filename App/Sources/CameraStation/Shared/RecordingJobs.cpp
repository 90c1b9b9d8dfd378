/*
 * Runs the video job queue and turns what it reports into signals, log lines and status texts.
 * `start` launches one coroutine, which waits for an older instance to end, moves legacy folders
 * in the background, starts the queue and then reports what the last run left behind. The queue
 * calls back with jobs and with snapshots; a snapshot is handed to the main thread before it
 * replaces `m_snapshot`, from which the job count and status line are worked out. The start task's
 * token bounds the start sequence, and `m_alive` bounds the jobs.
 */
#include "CameraStation/Shared/RecordingJobs.h"

#include "Shared/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace quil {

namespace {

using namespace std::chrono_literals;

const QString kBusName = QStringLiteral("org.quil.QuilVideo");

bool isCancelled(const CancelToken &token)
{
    return token.isCancelled();
}

// Another process owns our session-bus name: an older instance that has not ended yet.
bool olderInstanceOnBus()
{
    // Without a session bus there is no interface. That, like a failed query, counts as no older
    // instance, so the start is not held up for ever.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const auto owner = bus->serviceOwner(kBusName);
    if (!owner.isValid() || owner.value().isEmpty())
        return false;
    // This process may own the name itself, so an owner alone proves nothing; only a different
    // process ID does.
    const auto pid = bus->servicePid(kBusName);
    return pid.isValid() && qint64(pid.value()) != QCoreApplication::applicationPid();
}

QString fileName(const QUrl &url)
{
    return QFileInfo(url.toLocalFile()).fileName();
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
    m_queue.reset();
    m_alive.cancel();
}

RecordingJobs &RecordingJobs::shared()
{
    // The application object is the parent and deletes the jobs when it ends, so it must exist
    // before the first call and the reference must not be used after it.
    static RecordingJobs *jobs = [] {
        Setup setup;
        setup.storeFolder = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName));
        setup.legacyStoreFolder = AppPrefs::appSupportFolder() + QStringLiteral("/RecordingJobs");
        setup.migrateFolders = [] { AppPrefs::migrateLegacyFolders(); };
        setup.olderInstanceRunning = olderInstanceOnBus;
        setup.retentionSweeps = true;
        return new RecordingJobs(std::move(setup), QCoreApplication::instance());
    }();
    return *jobs;
}

void RecordingJobs::start()
{
    // The flag is not cleared again: a second call does nothing, even after the first start has
    // finished or was cancelled.
    if (m_started)
        return;
    m_started = true;
    m_startTask.start([this](CancelToken token) { return runStart(std::move(token)); });
}

QCoro::Task<> RecordingJobs::runStart(CancelToken token)
{
    try {
        // The older instance still owns the tickets; no limit, as it is on its way out.
        while (m_setup.olderInstanceRunning && m_setup.olderInstanceRunning())
            co_await sleepFor(kOlderInstancePoll, token);
        if (m_setup.migrateFolders) {
            // Moves and rewrites files: off the main thread (README, Conventions: temporaries in co_await).
            auto migrate = m_setup.migrateFolders;
            auto migrating = runInBackground(std::move(migrate));
            co_await std::move(migrating);
            // The background work is not given the token, so a cancel during the move shows only
            // here. The destructor cancels too, so no member may be touched between the wait and
            // this check.
            if (isCancelled(token))
                co_return;
        }

        // The queue keeps both callbacks beyond this coroutine, so they hold a guarded pointer
        // instead of `this`.
        QPointer<RecordingJobs> self(this);
        VideoJobQueue::Work work = [self](RecordingJob job) -> QCoro::Task<> {
            if (!self)
                return []() -> QCoro::Task<> { co_return; }();
            return self->processJob(std::move(job));
        };
        VideoJobQueue::Observer observer = [self](const VideoJobQueue::Snapshot &snapshot) {
            // Called on the queue's executor: hand over to the main thread; dropped if we are gone.
            runOnMain([self, snapshot] {
                if (self)
                    self->setSnapshot(snapshot);
            });
        };
        auto starting = m_queue->start(std::move(work), std::move(observer));
        const VideoJobQueue::StartResult result = co_await std::move(starting);
        // The same check as after the move: once cancelled, this object may be gone, and the
        // result is dropped unreported.
        if (isCancelled(token))
            co_return;
        // Set before the reports, so slots run by either signal find the flag already true.
        m_queueStarted = true;
        reportStart(result);
        Q_EMIT queueStarted();
        co_await sweepAfterStart(token);
    } catch (const CancellationError &) {
    }
}

QCoro::Task<> RecordingJobs::processJob(RecordingJob job)
{
    // Composing takes arrives with the Camera Station; until then a job stays
    // with its ticket, unprocessed, and is handed over again at the next start.
    Log::shared().info("jobs", job.logLabel() + QStringLiteral(" kept for later: this version does not compose takes yet"));
    // A copy in the coroutine's own frame, so the wait below does not reach through `this`, which
    // may be destroyed while it sleeps.
    const CancelToken alive = m_alive;
    try {
        // The loop has no exit of its own and the hour is arbitrary: a cancelled token makes the
        // sleep throw, which ends the job.
        for (;;)
            co_await sleepFor(1h, alive);
    } catch (const CancellationError &) {
    }
}

// Resumed and recovered jobs are only logged, as they go on by themselves. Jobs whose movie cannot
// be opened also produce the notice for the operator, since nothing more will happen to them in
// this run.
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
    if (!result.newlyUnrecoverable.isEmpty()) {
        // One notice covers all lost recordings: a job for Anna and one without a customer give
        // "Recording for Anna, no ID was interrupted…".
        QStringList ids;
        for (const RecordingJob &job : result.newlyUnrecoverable)
            ids << job.customerID.value_or(QStringLiteral("no ID"));
        m_interruptedNotice = QStringLiteral("Recording for ") + ids.join(QStringLiteral(", ")) +
                              QStringLiteral(" was interrupted and couldn't be recovered. The raw file is kept in App working "
                                             "files ▸ Recording.");
        Q_EMIT interruptedNoticeChanged();
    }
}

void RecordingJobs::setSnapshot(const VideoJobQueue::Snapshot &snapshot)
{
    // An equal snapshot is dropped, so listeners hear of real changes only.
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

// Leaves out jobs whose take is still being recorded. With one job processing and three waiting,
// one of those still recording, the result is 3.
int RecordingJobs::pendingJobCount() const
{
    int count = 0;
    if (m_snapshot.processing && m_snapshot.processing->state != RecordingJob::State::Recording)
        ++count;
    for (const RecordingJob &job : m_snapshot.waiting) {
        if (job.state != RecordingJob::State::Recording)
            ++count;
    }
    return count;
}

// Work in hand comes before waiting jobs, and those before the last result, which therefore shows
// only when the queue is idle. One job for Anna with two behind it reads "Processing Anna… · 2
// queued". The queued number is the full length of the waiting list, including takes still
// recording, so it can be higher than `pendingJobCount` suggests.
std::optional<QString> RecordingJobs::statusLine() const
{
    const int waiting = int(m_snapshot.waiting.size());
    if (m_snapshot.processing) {
        QString line = QStringLiteral("Processing ") + m_snapshot.processing->customerID.value_or(QStringLiteral("NoID")) +
                       QStringLiteral("…");
        if (waiting > 0)
            line += QStringLiteral(" · %1 queued").arg(waiting);
        return line;
    }
    if (waiting > 0) {
        QString line = QStringLiteral("%1 queued").arg(waiting);
        if (m_snapshot.jobAwaitingTrim())
            line += QStringLiteral(" (waiting for trim)");
        return line;
    }
    if (m_lastResultText && !m_lastResultText->isEmpty())
        return m_lastResultText;
    return std::nullopt;
}

} // namespace quil
