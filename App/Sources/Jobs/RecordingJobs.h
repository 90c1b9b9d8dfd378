#pragma once

#include "Jobs/JobProcessing.h"
#include "Jobs/JobSweeps.h"
#include "Jobs/JobUploads.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/Completion.h>
#include <QuilPlatform/Clock.h>
#include <QuilVideoCore/VideoJobQueue.h>
#include <QuilVideoPipelineKit/PipelineResult.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quil {

class Clock;
class DistributedNotificationCenter;
class RecordingPipeline;
class UserDefaults;

// The application's one recording-job manager: it owns the persistent job
// queue over the "Recording" folder, starts it once per run (after an older
// instance has gone and the folder migration has run), hands it the take
// events in call order, composes each job into a master with its thumbnail in
// the customer's day folder, announces it, places the upload copy, cleans up,
// and publishes the queue's state for the windows and the quit guard.
//
// A job that fails keeps its take and its ticket (state failed) and is tried
// again while the app runs (once its volumes have room again when it failed
// short of space, else after a pause) and at a later start; nothing a passing
// fault does ever deletes a take.
//
// Lives on the main thread; shared() is made on first use and kept for the run.
class RecordingJobs : public QObject {
    Q_OBJECT
    Q_PROPERTY(VideoJobQueue::Snapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(std::optional<QString> statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(std::optional<QString> lastResultText READ lastResultText NOTIFY lastResultTextChanged)
    Q_PROPERTY(std::optional<QUrl> lastSavedMasterURL READ lastSavedMasterURL NOTIFY lastSavedMasterURLChanged)
    Q_PROPERTY(std::optional<QString> interruptedNotice READ interruptedNotice NOTIFY interruptedNoticeChanged)
    Q_PROPERTY(int pendingJobCount READ pendingJobCount NOTIFY pendingJobCountChanged)
public:
    struct Setup {
        QString storeFolder;                      // "Recording": takes, tickets, composed outputs; made when missing
        std::optional<QString> trimmedFolder;     // "Trimmed": trimmed takes, also cleaned up
        std::optional<QString> legacyStoreFolder; // job files of older versions
        std::optional<QString> chapterCacheFolder; // the built-in engine's conformed chapters
        std::function<void()> migrateFolders;     // run after an older instance has gone
        std::function<bool()> olderInstanceRunning;
        // Run the retention sweeps and start the rollover after the start
        // (the application's manager does; a manager over test folders need not).
        bool retentionSweeps = false;
        // The composing script the script engine runs. Taken from the
        // application, never from a ticket: a ticket is a file anyone who can
        // write the working folder may have changed.
        std::function<std::optional<QString>()> scriptURL;
        Clock *clock = nullptr;                    // the system clock when null
        UserDefaults *defaults = nullptr;          // the standard defaults when null
        DistributedNotificationCenter *bus = nullptr; // the shared center when null
        // Called at named steps of a job ("composed", "staged", "masterRecorded",
        // "masterPlaced", "thumbnailPlaced", "announced", "uploadCopied", "done"),
        // possibly off the main thread; crash tests stop the process there.
        std::function<void(const char *step)> checkpoint;
        // The bytes free for us on the volume of a folder; none when it cannot
        // be read. Blocking, called off the main thread. statvfs when null.
        std::function<std::optional<qint64>(const QString &folder)> freeSpace;
    };

    explicit RecordingJobs(Setup setup, QObject *parent = nullptr);
    ~RecordingJobs() override;

    static RecordingJobs &shared();

    // Starts at most once and returns at once; the work runs on this thread.
    void start();
    bool isStarted() const { return m_started; }
    // The queue has loaded the tickets of the last run.
    bool isQueueStarted() const { return m_queueStarted; }

    // The take events, handed to the queue strictly in call order; each returns at once.
    void beginRecording(const RecordingJob &job);
    void discardRecording(const RecordingJob &job);
    void finishRecording(const RecordingJob &job);
    void finishTrim(const QUuid &jobID, const QUrl &featureURL);
    // No station will show a trim sheet from now on (the Sales Station is up):
    // takes waiting for theirs are composed untrimmed, those waiting now and
    // those the queue loads when it has not started yet.
    void releaseTrimWaits();
    // A take that ended with an error when nobody is left to look at it: it
    // is finished when its movie reads, else discarded, in call order.
    void finishRecordingIfReadable(const RecordingJob &job);

    const VideoJobQueue::Snapshot &snapshot() const { return m_snapshot; }
    // Standardized paths of the takes being recorded now.
    const QSet<QString> &recordingPaths() const { return m_recordingPaths; }
    // Jobs waiting or being composed; takes still recording and failed jobs are not counted.
    int pendingJobCount() const { return m_pendingJobCount; }
    std::optional<QString> statusLine() const { return m_statusLine; }
    std::optional<QString> lastResultText() const { return m_lastResultText; }
    std::optional<QUrl> lastSavedMasterURL() const { return m_lastSavedMasterURL; }
    std::optional<QString> interruptedNotice() const { return m_interruptedNotice; }
    // The operator has read the notice.
    void clearInterruptedNotice();
    // Whether the start is held up by an older instance for longer than kOlderInstanceNoticeAfter.
    bool isWaitingForOlderInstance() const { return m_waitingForOlderInstance; }
    // Resolves once every take event made so far has reached the queue.
    QCoro::Task<> chainSettled();

    // Failed jobs: how often the volumes are looked at, how long a failure
    // not caused by a lack of space waits, and what counts as short of space
    // and as room again.
    static constexpr std::chrono::seconds kFailedJobCheckInterval{10};
    static constexpr std::chrono::seconds kFailedJobRetryPause{120};
    static constexpr qint64 kLowSpaceBytes = qint64(256) << 20;
    static constexpr qint64 kSpaceBackBytes = qint64(64) << 20;
    // The failed jobs that are tried again while the app runs.
    bool hasRetryableFailures() const;
    // What the station shows in place of its ready message while jobs have
    // failed (until they succeed); none while no job has.
    std::optional<QString> failureNotice() const;

    static constexpr std::chrono::milliseconds kOlderInstancePoll{500};
    static constexpr std::chrono::seconds kOlderInstanceNoticeAfter{5};

    // --- The processing step and its parts (JobProcessing) ---

    QCoro::Task<bool> processJob(RecordingJob job) { return m_processing.processJob(std::move(job)); }
    QCoro::Task<PipelineResult> runPipeline(RecordingJob job, QUrl outputURL)
    {
        return m_processing.runPipeline(std::move(job), std::move(outputURL));
    }
    QCoro::Task<QUrl> saveMaster(PipelineResult result, RecordingJob job)
    {
        return m_processing.saveMaster(std::move(result), std::move(job));
    }
    using Placement = JobProcessing::Placement;
    using StagedFiles = JobProcessing::StagedFiles;
    static StagedFiles stagingNames(const QString &master, const QString &workingFolder)
    {
        return JobProcessing::stagingNames(master, workingFolder);
    }
    static bool saveMasterFiles(const QString &master, const QString &workingFolder, const QString &composedOutput,
                                const std::optional<QString> &engineThumbnail, const std::optional<QString> &playButton,
                                Placement placement)
    {
        return JobProcessing::saveMasterFiles(master, workingFolder, composedOutput, engineThumbnail, playButton,
                                              placement);
    }
    void announceSavedMaster(const QUrl &master, bool thumbnailInPlace)
    {
        m_processing.announceSavedMaster(master, thumbnailInPlace);
    }

    // --- Upload copy (JobUploads), clean-up and the readability test ---

    using UploadCopyAnswer = JobUploads::UploadCopyAnswer;
    QCoro::Task<UploadCopyAnswer> uploadCopy(QUrl master, RecordingJob job)
    {
        return m_uploads.uploadCopy(std::move(master), std::move(job));
    }
    // Removes those of `candidates` that lie in the working folders, except `keep`.
    void deleteWorkingFiles(const QList<QUrl> &candidates, const QUrl &keep)
    {
        m_processing.deleteWorkingFiles(candidates, keep);
    }
    // Whether a take still opens as a movie with a duration above zero; a
    // fragmented take cut short by a crash reads up to its last whole fragment.
    static QCoro::Task<bool> rawTakeIsReadable(QUrl url);

    // --- Retention sweeps and working-day rollover (JobSweeps) ---
    QCoro::Task<> workingFolderSweep(QString reason) { return m_sweeps.workingFolderSweep(std::move(reason)); }
    QCoro::Task<> customerMoviesSweep(QString reason) { return m_sweeps.customerMoviesSweep(std::move(reason)); }
    QCoro::Task<> doneUploadSweep(QString reason) { return m_sweeps.doneUploadSweep(std::move(reason)); }
    void startRolloverTask() { m_sweeps.startRolloverTask(); }
    bool isRolloverTaskStarted() const { return m_sweeps.isRolloverTaskStarted(); }
    // The clock of the manager, its sweeps and the rollover (the one the setup named); set before start().
    void setSweepClock(Clock &clock) { m_setup.clock = &clock; }
    static std::chrono::seconds rolloverSleep(const QDateTime &now, int cutoffMinutes)
    {
        return JobSweeps::rolloverSleep(now, cutoffMinutes);
    }

Q_SIGNALS:
    void snapshotChanged();
    void statusLineChanged();
    void lastResultTextChanged();
    void lastSavedMasterURLChanged();
    void interruptedNoticeChanged();
    void pendingJobCountChanged();
    void queueStarted();

private:
    // The queue's work: the processing step, once the start has been reported.
    static QCoro::Task<> runWork(QPointer<RecordingJobs> jobs, RecordingJob job);
    QCoro::Task<> runStart(CancelToken token);
    QCoro::Task<> waitForOlderInstance(CancelToken token);
    QCoro::Task<> drainChain(CancelToken token);
    void enqueue(std::function<QCoro::Task<>()> call);
    QCoro::Task<> queueFinishRecording(RecordingJob job);
    QCoro::Task<> queueFinishIfReadable(RecordingJob job);
    void reportStart(const VideoJobQueue::StartResult &result);
    void setSnapshot(const VideoJobQueue::Snapshot &snapshot);
    void setLastResultText(const std::optional<QString> &text);
    void setLastSavedMasterURL(const std::optional<QUrl> &url);
    void setWaitingForOlderInstance(bool waiting);
    void updateDerived();
    void checkpoint(const char *step) const;

    Clock &clock() const;
    UserDefaults &defaults() const;
    DistributedNotificationCenter &bus() const;
    QString workingFolder() const;
    // How far the job in hand has been composed, shown on the status line.
    void setComposedPercent(const QUuid &job, int percent);
    // What the processing step works with and what it reports back.
    JobProcessing::Setup processingSetup();
    JobProcessing::Reports processingReports();

    // Failed jobs tried again while the app runs.
    QCoro::Task<> noteFailure(RecordingJob job);
    QCoro::Task<> runFailedRetries(CancelToken token);
    std::optional<qint64> leastFreeSpace(const QStringList &folders) const;
    QStringList failedJobFolders() const;
    Clock::SteadyTime m_lastFailureAt{};
    std::optional<qint64> m_freeAtFailure; // set when the failure came short of space
    AsyncTask m_retryTask;
    std::optional<std::pair<QUuid, int>> m_composedPercent; // job and whole percent, where its engine reports one

    Setup m_setup;
    bool m_started = false;
    bool m_queueStarted = false;
    bool m_waitingForOlderInstance = false;
    VideoJobQueue::Snapshot m_snapshot;
    QSet<QString> m_recordingPaths;
    std::optional<QString> m_statusLine;
    int m_pendingJobCount = 0;
    std::optional<QString> m_lastResultText;
    std::optional<QUrl> m_lastSavedMasterURL;
    std::optional<QString> m_interruptedNotice;
    Completion<void> m_startReported; // the lines about the last run come before any job's
    std::deque<std::function<QCoro::Task<>()>> m_chain; // queue calls not yet made, in call order
    bool m_chainRunning = false;
    CancelToken m_alive; // cancelled when the manager goes; ends work that is waiting
    std::unique_ptr<VideoJobQueue> m_queue;
    JobUploads m_uploads;
    JobProcessing m_processing;
    JobSweeps m_sweeps; // reads the state above: goes before it
    AsyncTask m_chainTask;
    AsyncTask m_startTask; // last: cancelled first
};

} // namespace quil
