#pragma once

#include "QuilRQ7Upload/RQ7ImportProgress.h"
#include "QuilRQ7Upload/RQ7ImportResult.h"
#include "QuilRQ7Upload/RQ7ItemKind.h"
#include "QuilRQ7Upload/RQ7Throughput.h"
#include "QuilRQ7Upload/RQ7UploadConfig.h"
#include "QuilRQ7Upload/RQ7UploadItem.h"
#include "QuilRQ7Upload/RQ7Wire.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/Completion.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace quil {

class RQ7ItemProgress;
class RQ7UploadError;

// The folder-driven uploader: lists forUpload, waits until each file is
// stable, posts photos and movies (with their thumbnails) within the limits
// per kind, retries failures, moves what was accepted to the same place under
// doneUpload, and imports dropped files. One pass at a time alternates listing,
// scheduling and waiting. Created and owned by the upload station; lives on
// the main thread, where every operation must be called. Logs only through the
// given callback, one whole "RQ7 …" line per call.
class RQ7UploadQueue : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QString &line)>;

    // Clean absolute paths stand for the file URLs of the records.
    struct Entry {
        QString url; // clean absolute path; the key of every map
        QString rel; // path below forUpload, or the bare name
        RQ7ItemKind kind = RQ7ItemKind::Photo;
        QString code;
        qint64 size = -1;
        qint64 mdate = kDistantPast; // modification time in ns since the epoch
        QString name;
        QString pairKey;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    static constexpr qint64 kDistantPast = std::numeric_limits<qint64>::min();

    struct Seen {
        qint64 size = -1;
        qint64 mdate = kDistantPast;
        QDateTime since;
        friend bool operator==(const Seen &, const Seen &) = default;
    };

    struct ListingComparison {
        QHash<QString, Entry> fresh;
        QStringList removed;
        QList<Entry> added;
        QSet<QString> stable;
        QHash<QString, Seen> seen;
    };

    struct ImportNameSnapshot {
        QSet<QString> forUploadNames;
        QSet<QString> doneNames;
        QSet<QString> inFlightNames;
        QSet<QString> inFlightPairKeys;
        QSet<QString> plannedNames;
    };

    struct Options {
        Clock *clock = nullptr; // the system clock when unset
        RQ7Wire::Transport transport;
        // For tests: runs on the listing's worker once forUpload has been
        // read and before the listing is handed back, so that a test can
        // change the queue while a listing is out.
        std::function<void()> listingRead;
    };

    RQ7UploadQueue(RQ7UploadConfig config, Log log, QObject *parent = nullptr);
    RQ7UploadQueue(RQ7UploadConfig config, Log log, Options options, QObject *parent = nullptr);
    ~RQ7UploadQueue() override;

    const RQ7UploadConfig &config() const { return m_config; }
    void setConfig(RQ7UploadConfig config);
    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);
    // Asks for a fresh listing and makes sure a pass runs.
    void requestRelist();
    // For the end of the run: pauses, and cancels every upload on the wire.
    // Their files stay in forUpload and go up at the next start; the answers
    // of these uploads are dropped, and their rows are not brought up to date.
    void cancelUploads();

    const QList<RQ7UploadItem> &rows() const { return m_rows; }
    const QList<RQ7UploadItem> &recentlyDone() const { return m_recentlyDone; }
    // Whether the leftovers of an earlier process are swept (off the main
    // thread, at creation); no listing or import starts before.
    bool hasSweptLeftovers() const { return m_swept; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    const std::optional<RQ7ImportProgress> &importProgress() const { return m_importProgress; }
    const std::optional<QString> &sourceFolderProblem() const { return m_sourceFolderProblem; }
    // When the last listing started; none before the first.
    const std::optional<QDateTime> &lastScanAt() const { return m_lastScanAt; }
    bool isProcessing() const { return m_processing; }

    qint64 maxConcurrentPhotos() const { return m_config.maxConcurrentPhotos; }
    void setMaxConcurrentPhotos(qint64 value);
    qint64 maxConcurrentMovies() const { return m_config.maxConcurrentMovies; }
    void setMaxConcurrentMovies(qint64 value);

    // The progress holder of a file, made on first ask; owned by the queue.
    RQ7ItemProgress *progressObject(const QString &path);

    RQ7ImportCollision importCollision() const { return m_config.importCollision; }
    void setImportCollision(RQ7ImportCollision value);
    RQ7DoneCollision doneCollision() const { return m_config.doneCollision; }
    void setDoneCollision(RQ7DoneCollision value);

    // Copies the given files into forUpload under ".part" names one unit at a
    // time and places each unit under the import-collision policy. Throws
    // RQ7ImportError while another import runs, PlatformError when forUpload
    // cannot be created, CancellationError when the queue goes away meanwhile.
    QCoro::Task<RQ7ImportResult> importFiles(QStringList sources);
    // Stops a running import before its next unit.
    void cancelImport();

    // The pure steps of a listing, public for their tables of cases.
    static QList<Entry> listFolder(const QString &root, const QStringList &movieExtensions);
    static ListingComparison compareListing(const QList<Entry> &entries, const QHash<QString, Entry> &index,
                                            const QHash<QString, Seen> &seen, const QDateTime &now,
                                            double stableSeconds);
    static std::optional<QString> probeReadable(const QString &root);
    static QString folderProblemText(const QString &root, const QString &problem);
    static QString pairKey(RQ7ItemKind kind, const QString &rel);
    // The smallest n >= 1 at which every file's numbered name is free.
    static qint64 duplicateNumber(const QList<std::pair<QString, RQ7ItemKind>> &files,
                                  const ImportNameSnapshot &snapshot);
    // Removes what a killed process left in forUpload and the body folder:
    // import temporaries (a waiting file moved aside is put back) and bodies.
    static void sweepLeftovers(const QString &forUploadFolder, const QString &bodyFolder,
                               const QStringList &movieExtensions);

Q_SIGNALS:
    void configChanged();
    void isRunningChanged(bool running);
    void rowsChanged();
    void recentlyDoneChanged();
    void bytesPerSecondChanged(double bytesPerSecond);
    void importProgressChanged();
    void sourceFolderProblemChanged();
    // A listing of forUpload was taken in, whether or not the rows changed: a
    // file replaced under its name leaves them as they were.
    void listingApplied();
    // A job's upload failed. httpStatus is the status of a request the service
    // answered with a status other than 200 (401 and 403: the account was
    // refused), else 0; it never comes from text.
    void uploadFailed(const QStringList &files, int httpStatus, const QString &failureText);

private:
    struct Job {
        Entry primary;
        std::optional<Entry> thumbnail;
        QList<Entry> entries() const;
    };
    struct PlannedFile {
        QString src;
        RQ7ItemKind kind;
        QString name;
        bool replacing = false;
    };
    struct PlannedUnit {
        QList<PlannedFile> files;
        bool renumberIfBusy = false;
    };
    struct ListingResult;
    struct MoveResult;
    using Outcome = std::variant<RQ7Wire::Response, RQ7UploadError, QString>;

    void log(const QString &line) const;
    QString forUploadRoot() const;
    void wakeChangeWaiters();
    void startPass(bool relistFirst);
    QCoro::Task<> runPass(bool relistFirst, CancelToken token);
    QCoro::Task<> waitForChange(CancelToken token);
    QCoro::Task<> runScanTimer(std::chrono::nanoseconds interval, CancelToken token);
    void restartScanTimer();
    void configDidChange(const RQ7UploadConfig &old);

    // Listing
    QCoro::Task<> relist(CancelToken token);
    void applyListing(ListingResult result, const QString &root);
    Entry makeEntry(const QString &path, qint64 size, qint64 mdate) const;
    std::pair<bool, double> checkStable(const Entry &entry, const QDateTime &now);
    void noteImportedFile(const QString &path);
    void forgetFile(const QString &path);

    // Rows
    RQ7UploadItem makeRow(const Entry &entry) const;
    void rebuildRows();
    void insertEntry(const Entry &entry);
    void removeEntry(const QString &url);
    void refreshRow(const Entry &entry);
    void refreshPartnerRow(const Entry &entry);
    qsizetype sortedPosition(const QString &rel) const;
    void setRows(QList<RQ7UploadItem> rows);

    // Jobs
    QStringList schedule();
    bool isEligible(const Job &job, const QDateTime &now) const;
    void startJob(const Job &job);
    QCoro::Task<> runJob(Job job, RQ7UploadConfig config, CancelToken token);
    QCoro::Task<> finishJob(Job job, Outcome outcome, RQ7UploadConfig config, CancelToken token);

    // Progress
    void noteProgress(const QString &key, qint64 sent, qint64 expected);
    QCoro::Task<> flushProgressLater(CancelToken token);
    void flushProgress(const QDateTime &now);
    void updateRate(const QDateTime &now);
    void clearProgress(const QString &key, const QStringList &files);

    // Import
    // The names an import must not take: forUpload's and doneUpload's, listed
    // off the main thread, and those being sent when the listing is in.
    QCoro::Task<ImportNameSnapshot> nameSnapshot(CancelToken life);
    QList<PlannedUnit> planImport(const QStringList &sources, ImportNameSnapshot snapshot, RQ7ImportResult &result);
    // `atCommit`: a fresh snapshot when the unit replaces waiting files.
    void commitUnit(PlannedUnit unit, const QStringList &temporaries, std::optional<ImportNameSnapshot> atCommit,
                    RQ7ImportResult &result);
    static bool needsSnapshotAtCommit(const PlannedUnit &unit);
    // Leftovers of a dead process go before the first listing and import.
    QCoro::Task<> sweepFlow(QString forUploadFolder, QString bodyFolder, QStringList movieExtensions, CancelToken token);
    QCoro::Task<> afterSweep(CancelToken token);
    void nudge();
    void setImportProgress(std::optional<RQ7ImportProgress> progress);

    RQ7UploadConfig m_config;
    Log m_log;
    Clock &m_clock;
    RQ7Wire::Transport m_transport;
    std::function<void()> m_listingRead;
    // Progress reports from transfer threads reach the queue only while this lives.
    std::shared_ptr<RQ7UploadQueue *> m_self;

    bool m_isRunning = false;
    QList<RQ7UploadItem> m_rows;
    QList<RQ7UploadItem> m_recentlyDone;
    double m_bytesPerSecond = 0;
    std::optional<RQ7ImportProgress> m_importProgress;
    std::optional<QString> m_sourceFolderProblem;

    bool m_processing = false;
    bool m_needsRelist = true;
    bool m_hasListed = false;
    std::optional<QDateTime> m_lastScanAt;
    QSet<QString> m_attemptedThisPass;
    QList<Completion<void>> m_changeWaiters;
    bool m_swept = false;
    QList<Completion<void>> m_sweepWaiters;
    std::map<QString, std::unique_ptr<RQ7ItemProgress>> m_progressObjects;

    QHash<QString, Entry> m_index;
    QSet<QString> m_stableSet;
    QHash<QString, Seen> m_sizeSeen;
    bool m_listing = false;
    QSet<QString> m_removedDuringListing;
    QHash<QString, Entry> m_addedDuringListing;
    std::optional<QString> m_listingProblemLogged;
    // The half of a pair whose other file reached doneUpload in the same move
    // while it could not: shown failed with a reason, since it would wait for
    // ever. Only that move marks a file; a lone half found by a listing waits
    // for its partner (a missing thumbnail is then made by the station).
    QHash<QString, QString> m_lonelyHalves;

    QList<Entry> m_sorted;
    QHash<QString, Entry> m_movieByKey;
    QHash<QString, Entry> m_thumbByMovieKey;
    bool m_rowsInSync = false;

    std::map<QString, std::unique_ptr<AsyncTask>> m_inFlight;
    QHash<QString, RQ7ItemKind> m_inFlightKinds;
    QHash<QString, QStringList> m_inFlightRows;
    QHash<QString, std::pair<QDateTime, QString>> m_failedAt;
    QHash<QString, QDateTime> m_lastAttempt;

    QHash<QString, RQ7Progress> m_progressByKey;
    QSet<QString> m_pendingProgressKeys;
    bool m_flushScheduled = false;
    RQ7Throughput m_throughput;

    bool m_importCancelRequested = false;
    CancelToken m_lifeToken; // cancelled when the queue goes: imports stop at their next await

    AsyncTask m_sweepTask;
    AsyncTask m_progressFlushTask;
    AsyncTask m_timerTask;
    AsyncTask m_passTask; // declared last: cancelled first
};

} // namespace quil
