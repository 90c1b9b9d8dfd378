#pragma once

#include "QuilVideoCore/RecordingJob.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>

#include <QList>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace quil {

class SerialExecutor;

// The persistent queue of recording jobs: one ticket file per job so that the
// queue survives a crash, one job at a time through the owner's work
// operation, and a rebuild from the tickets at start.
//
// Create, call and destroy it on one thread with an event loop (the main
// thread); its state lives on its own serial executor. The work operation is
// called on that same thread; the observer is called on the executor and must
// hand the snapshot on quickly. Nothing here throws. A ticket that cannot be
// written is logged and listed (StartResult, Snapshot): the job stays queued
// in memory, but would not survive a restart. A ticket that cannot be used is
// logged, counted and kept aside under its name with ".damaged" appended
// (never deleted), so that no take disappears unseen.
//
// A work that throws has failed its job: the job leaves the queue, but its
// ticket stays, in the state failed with its failure count, so the take is
// never lost to a passing fault (a volume offline, a full disk). The next start
// queues it again until it has failed kMaxAttempts times; then it is kept, and
// listed, but not processed.
//
// Tickets are untrusted input. The queue writes and deletes tickets only
// inside its store folder (the working file's name with ".ticket" appended)
// and legacy ".json" files only inside its legacy folder. It runs nothing a
// ticket names: the owner takes the composing script from its settings, not
// from a job read back from disk, and deletes a job's working files only after
// checking that they lie in a folder it records into (a ticket's URLs may name
// any file).
class VideoJobQueue {
public:
    struct Snapshot {
        std::optional<RecordingJob> processing;
        QList<RecordingJob> waiting;
        // Jobs kept with their tickets after failing, not processed in this run.
        QList<RecordingJob> failed;

        std::optional<RecordingJob> jobAwaitingTrim() const;
        // The customer's jobs without a saved master: the processing one first.
        QList<RecordingJob> pendingJobs(const QString &customerID) const;
        // Jobs whose latest ticket write failed: on disk they are older or missing.
        QList<QUuid> unsavedTickets;

        bool isEmpty() const { return !processing && waiting.isEmpty(); }
        int totalCount() const { return int(waiting.size()) + (processing ? 1 : 0); }

        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    struct StartResult {
        QList<RecordingJob> resumed;
        QList<RecordingJob> recovered;
        QList<RecordingJob> newlyUnrecoverable;
        QList<RecordingJob> unrecoverable;
        // Jobs that failed in an earlier run and are tried again (also in resumed).
        QList<RecordingJob> retried;
        // Jobs that failed kMaxAttempts times: kept with their tickets, not processed.
        QList<RecordingJob> failed;
        // Ticket writes that failed during the start, one line each: "<path>: <error>".
        QStringList unsavedTickets;
        // Tickets that could not be used (unreadable, not a ticket, not the one
        // this queue would write for its job): where each was kept aside.
        QStringList damagedTickets;
        // Takes marked unrecoverable because their recovery check threw (also in
        // newlyUnrecoverable), with what it threw.
        QList<std::pair<RecordingJob, QString>> uncheckedRecoveries;

        friend bool operator==(const StartResult &, const StartResult &) = default;
    };

    // How often a job is processed before it is only kept.
    static constexpr qint64 kMaxAttempts = 3;

    // Processes one job to its end; throws when the job failed and is to be kept.
    using Work = std::function<QCoro::Task<>(RecordingJob)>;
    using Observer = std::function<void(const Snapshot &)>;
    // True when the take of a job found still recording can be used.
    using RecoveryCheck = std::function<QCoro::Task<bool>(RecordingJob)>;

    // Without a store folder nothing is ever written, deleted or loaded. Touches no file.
    VideoJobQueue(std::optional<QString> storeFolder, std::optional<QString> legacyStoreFolder);
    VideoJobQueue(const VideoJobQueue &) = delete;
    VideoJobQueue &operator=(const VideoJobQueue &) = delete;
    ~VideoJobQueue();

    // Call once, before anything else. The first form recovers every take
    // found still recording and not yet marked.
    QCoro::Task<StartResult> start(Work work, Observer observer);
    QCoro::Task<StartResult> start(Work work, Observer observer, RecoveryCheck canRecover);

    QCoro::Task<RecordingJob> beginRecording(RecordingJob job);
    QCoro::Task<> discardRecording(QUuid id);
    QCoro::Task<RecordingJob> finishRecording(RecordingJob job);
    QCoro::Task<> finishTrim(QUuid id, QUrl featureURL);
    QCoro::Task<> recordSavedMaster(QUuid id, QString savedMasterPath);
    // Queues again, in sequence order among the waiting jobs (never ahead of
    // the one in processing), every failed job that has
    // not yet failed kMaxAttempts times (a full disk that has room again, an
    // offline volume that is back); answers them. Their tickets say failed
    // until the worker takes them.
    QCoro::Task<QList<RecordingJob>> retryFailed();
    QCoro::Task<Snapshot> snapshot();
    // Returns once no worker runs.
    QCoro::Task<> waitUntilIdle();

    // Where this queue keeps a job's ticket: storeFolder/<working file name>.ticket,
    // which is RecordingJob::ticketURL for every take recorded into the store
    // folder. None without a store folder or for a name that would leave it.
    std::optional<QString> ticketPath(const RecordingJob &job) const;

private:
    struct State;

    // These run on the executor.
    void kickWorker();
    bool headCanRun() const;
    // Takes the head to the owner's thread, or ends the worker when none can run.
    void workerStep();
    void finishJob(const QUuid &id, bool failed);
    // Returns the failure, already logged; nothing when written (or nowhere to write).
    std::optional<QString> saveTicket(const RecordingJob &job);
    void setAside(const QString &ticketPath, const QString &why, QStringList &setAsidePaths);
    void deleteTicket(const RecordingJob &job);
    struct Loaded {
        QList<RecordingJob> jobs;
        QStringList unsavedTickets;
        QStringList damagedTickets;
    };
    Loaded loadTickets();
    void migrateLegacyTickets(std::map<QUuid, RecordingJob> &byID, QStringList &unsaved);
    void notifyObserver();
    Snapshot makeSnapshot() const;

    // These run on the owner's thread.
    void startJob(RecordingJob job, Work work);
    QCoro::Task<> processJob(RecordingJob job, Work work, CancelToken token);

    std::optional<QString> m_storeFolder;
    std::optional<QString> m_legacyStoreFolder;
    std::unique_ptr<State> m_state;
    CancelToken m_alive; // cancelled when the queue goes away
    std::unique_ptr<QObject> m_home; // the owner's thread, where the worker runs
    AsyncTask m_worker;
    std::unique_ptr<SerialExecutor> m_executor; // last: drained first, while the rest is alive
};

} // namespace quil
