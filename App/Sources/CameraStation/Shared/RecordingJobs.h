#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/Clock.h>
#include <QuilVideoCore/VideoJobQueue.h>

#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quil {

// The application's one recording-job manager: it owns the persistent job
// queue over the "Recording" folder, starts it once per run (after an older
// instance has gone and the folder migration has run), publishes its snapshot
// and counts the work still to be done for the quit guard.
// Lives on the main thread; shared() is made on first use and kept for the run.
class RecordingJobs : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString storeFolder;                     // one ticket per job; made when missing
        std::optional<QString> legacyStoreFolder; // job files of older versions
        std::function<void()> migrateFolders;     // run after an older instance has gone
        std::function<bool()> olderInstanceRunning;
        // Run the retention sweeps and start the rollover after the start
        // (the application's manager does; a manager over test folders need not).
        bool retentionSweeps = false;
    };

    explicit RecordingJobs(Setup setup, QObject *parent = nullptr);
    ~RecordingJobs() override;

    static RecordingJobs &shared();

    // Starts at most once and returns at once; the work runs on this thread.
    void start();
    bool isStarted() const { return m_started; }
    // The queue has loaded the tickets of the last run.
    bool isQueueStarted() const { return m_queueStarted; }

    const VideoJobQueue::Snapshot &snapshot() const { return m_snapshot; }
    // Standardized paths of the takes being recorded now.
    const QSet<QString> &recordingPaths() const { return m_recordingPaths; }
    // Jobs waiting or being composed; takes still recording are not counted.
    int pendingJobCount() const;
    std::optional<QString> statusLine() const;
    std::optional<QString> lastResultText() const { return m_lastResultText; }
    std::optional<QString> interruptedNotice() const { return m_interruptedNotice; }

    static constexpr std::chrono::milliseconds kOlderInstancePoll{500};

    // --- Retention sweeps and working-day rollover (RecordingJobsSweeps.cpp) ---
    // Each reads its settings and the job snapshot now, does the file work off
    // the main thread and writes one summary line; `reason` is part of it.
    QCoro::Task<> workingFolderSweep(QString reason);
    QCoro::Task<> customerMoviesSweep(QString reason);
    QCoro::Task<> doneUploadSweep(QString reason);
    // Starts, at most once, the task that runs the three sweeps whenever the
    // working day changes; it lives as long as this manager.
    void startRolloverTask();
    bool isRolloverTaskStarted() const { return m_rolloverStarted; }
    // The clock of the sweeps and the rollover; set before start().
    void setSweepClock(Clock &clock) { m_sweepClock = &clock; }
    // How long the rollover sleeps at `now`: 6 s when the next working day
    // starts within a second, else until then (at most an hour) plus 5 s.
    static std::chrono::seconds rolloverSleep(const QDateTime &now, int cutoffMinutes);
    // --- end of the sweeps ---

Q_SIGNALS:
    void snapshotChanged();
    void queueStarted();
    void interruptedNoticeChanged();

private:
    QCoro::Task<> runStart(CancelToken token);
    QCoro::Task<> processJob(RecordingJob job);
    void reportStart(const VideoJobQueue::StartResult &result);
    void setSnapshot(const VideoJobQueue::Snapshot &snapshot);

    // Sweeps (RecordingJobsSweeps.cpp).
    QCoro::Task<> sweepAfterStart(CancelToken token);
    QCoro::Task<> runSweeps(QString reason, CancelToken token);
    QCoro::Task<> runRollover(CancelToken token);
    QString workingDayName() const;
    Clock *m_sweepClock = &Clock::system();
    bool m_rolloverStarted = false;
    AsyncTask m_sweepTask;

    Setup m_setup;
    bool m_started = false;
    bool m_queueStarted = false;
    VideoJobQueue::Snapshot m_snapshot;
    QSet<QString> m_recordingPaths;
    std::optional<QString> m_lastResultText;
    std::optional<QString> m_interruptedNotice;
    CancelToken m_alive; // cancelled when the manager goes; ends work that is waiting
    std::unique_ptr<VideoJobQueue> m_queue;
    AsyncTask m_startTask; // last: cancelled first
};

} // namespace quil
