#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/Clock.h>
#include <QuilVideoCore/VideoJobQueue.h>

#include <QDateTime>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quil {

class Clock;

// The job manager's retention sweeps (working folders, customer movies, the
// upload station's done folder) and the working-day rollover that repeats
// them. Each sweep reads its settings and the jobs in hand now, does the file
// work off the main thread and writes one summary line. Owned by the job
// manager and main thread only; its rollover task ends with it.
class JobSweeps {
public:
    // What no sweep may touch: the takes being recorded and the jobs the queue holds.
    struct JobsInHand {
        const QSet<QString> &recordingPaths;
        const VideoJobQueue::Snapshot &snapshot;
    };

    struct Setup {
        QString storeFolder;                       // "Recording"
        std::optional<QString> chapterCacheFolder; // the built-in engine's conformed chapters
        std::function<Clock &()> clock;
        std::function<JobsInHand()> jobsInHand;
    };

    explicit JobSweeps(Setup setup);

    // The three sweeps for `reason`, one after another.
    QCoro::Task<> runSweeps(QString reason, CancelToken token);
    // The launch's sweeps, then the rollover unless `token` was cancelled meanwhile.
    QCoro::Task<> sweepAfterStart(CancelToken token);
    QCoro::Task<> workingFolderSweep(QString reason);
    QCoro::Task<> customerMoviesSweep(QString reason);
    QCoro::Task<> doneUploadSweep(QString reason);
    // Starts, at most once, the task that runs the sweeps whenever the working day changes.
    void startRolloverTask();
    bool isRolloverTaskStarted() const { return m_rolloverStarted; }
    // How long the rollover sleeps at `now`: 6 s when the next working day
    // starts within a second, else until then (at most an hour) plus 5 s.
    static std::chrono::seconds rolloverSleep(const QDateTime &now, int cutoffMinutes);

private:
    QCoro::Task<> runRollover(CancelToken token);
    QString workingDayName() const;

    Setup m_setup;
    // When this manager began, on the file system's own clock (file times are
    // compared with it): what the composing script left before then belongs
    // to compositions that no longer run.
    QDateTime m_startedAt = Clock::system().now();
    bool m_rolloverStarted = false;
    AsyncTask m_rolloverTask; // last: cancelled first
};

} // namespace quil
