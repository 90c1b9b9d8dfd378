#pragma once

#include "QuilRQ7Upload/DoneUploadEntry.h"
#include "QuilRQ7Upload/RQ7AccountCheck.h"
#include "QuilRQ7Upload/RQ7DoneCollision.h"
#include "QuilRQ7Upload/RQ7DoneRecord.h"
#include "QuilRQ7Upload/RQ7FileOperations.h"
#include "QuilRQ7Upload/RQ7HalfPairFlag.h"
#include "QuilRQ7Upload/RQ7ImportCollision.h"
#include "QuilRQ7Upload/RQ7ImportProgress.h"
#include "QuilRQ7Upload/RQ7ImportResult.h"
#include "QuilRQ7Upload/RQ7UploadCounts.h"
#include "QuilRQ7Upload/RQ7UploadHealth.h"
#include "QuilRQ7Upload/RQ7UploadItem.h"
#include "QuilRQ7Upload/RQ7UploadLogLevel.h"
#include "QuilRQ7Upload/RQ7UploadPrefs.h"
#include "QuilRQ7Upload/RQ7Wire.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace quil {

class DoneUploadsModel;
class RQ7DoneIndex;
class RQ7HalfPairWatch;
class RQ7UploadQueue;
class UploadFolderWatcher;

// The one object through which the application drives direct uploads: it
// builds the upload queue's configuration from the stored settings, owns the
// queue and keeps its running flag, limits and policies in line with the
// settings, watches forUpload and doneUpload, owns the doneUpload list and the
// account check, holds uploads while the service refuses the account, runs
// the file actions of the upload lists, flags half pairs (and makes a movie's
// missing thumbnail), and publishes health and counts. A host that gives it a
// done index has each finished upload recorded there under the set, account
// and location it went up with. It writes its log only through the host's
// callback. Made once by its host and kept for the run; main thread only.
class RQ7UploadStation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wantsRunning READ wantsRunning WRITE setRunning NOTIFY wantsRunningChanged)
    Q_PROPERTY(QString accountHold READ accountHoldText NOTIFY accountHoldChanged)
    Q_PROPERTY(QString importMessage READ importMessageText NOTIFY importMessageChanged)
    Q_PROPERTY(int removalRefreshCount READ removalRefreshCount NOTIFY removalRefreshCountChanged)
    Q_PROPERTY(int doneIndexRevision READ doneIndexRevision NOTIFY doneIndexRevisionChanged)

public:
    using Log = std::function<void(RQ7UploadLogLevel level, const QString &message)>;

    static constexpr std::chrono::milliseconds kWatchDebounce{750};
    static constexpr std::chrono::milliseconds kWatchRetry{2000};
    static constexpr std::chrono::milliseconds kHealthDelay{500};
    // How long quitting waits for the cancelled uploads' threads.
    static constexpr std::chrono::milliseconds kQuitWait{5000};
    // Records younger than this outlive a doneUpload listing that does not
    // show their file yet.
    static constexpr std::chrono::seconds kDoneIndexGrace{300};

    struct Options {
        Clock *clock = nullptr;                // the system clock when unset
        RQ7Wire::Transport queueTransport;     // libcurl when unset
        RQ7AccountCheck::Options accountCheck; // its clock defaults to the station's
    };

    RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, bool checksAccount, Log log, QObject *parent = nullptr);
    RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, bool checksAccount, Log log, Options options,
                     QObject *parent = nullptr);
    // With a done index (or none), which the station then owns.
    RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, std::unique_ptr<RQ7DoneIndex> doneIndex,
                     bool checksAccount, Log log, Options options, QObject *parent = nullptr);
    ~RQ7UploadStation() override;

    const RQ7UploadPrefs &prefs() const { return m_prefs; }
    const QString &setID() const { return m_setID; }
    RQ7UploadQueue &queue() const { return *m_queue; }
    RQ7AccountCheck &account() const { return *m_account; }
    DoneUploadsModel &done() const { return *m_done; }
    // The host's done index, or none.
    const RQ7DoneIndex *doneIndex() const { return m_doneIndex.get(); }
    // Raised once for each batch of finished uploads recorded in the done index.
    int doneIndexRevision() const { return m_doneIndexRevision; }
    // The newest finished upload already recorded, by its path in doneUpload.
    std::optional<QString> lastRecordedDoneID() const;
    // The most entries the doneUpload list loads: all of them.
    int doneListLimit() const { return std::numeric_limits<int>::max(); }

    bool wantsRunning() const { return m_wantsRunning; }
    const std::optional<QString> &accountHold() const { return m_accountHold; }
    QString accountHoldText() const { return m_accountHold.value_or(QString()); }
    const RQ7UploadHealth &health() const { return m_health; }
    const RQ7UploadCounts &counts() const { return m_counts; }
    const UploadFolderWatcher *forUploadWatcher() const { return m_forUploadWatcher.get(); }
    const UploadFolderWatcher *doneWatcher() const { return m_doneWatcher.get(); }

    // The Uploading switch: stores the wish, logs it and starts or pauses the
    // queue (which stays paused while a hold is set). Switching on checks the
    // account again; only while uploads are on does an unreachable service
    // get asked again every kRetry.
    void setRunning(bool wish);
    void setMaxConcurrentPhotos(qint64 count);
    void setMaxConcurrentMovies(qint64 count);
    void setImportCollision(RQ7ImportCollision policy);
    void setDoneCollision(RQ7DoneCollision policy);
    qint64 maxConcurrentPhotos() const;
    qint64 maxConcurrentMovies() const;
    RQ7ImportCollision importCollision() const;
    RQ7DoneCollision doneCollision() const;

    // The queue gets the configuration of the stored settings; the watchers
    // restart and the doneUpload list reloads only when a folder changed. Run
    // by the station itself when any writer changes the account, location,
    // base URL or a folder (once control returns to the event loop), and by
    // whoever changes what the settings store does not hold (the key password).
    void applyPrefs();
    // Asks the doneUpload list to rescan; `force` skips the spacing. With a
    // done index, drops the records of files the last finished listing no
    // longer found (unless they are younger than kDoneIndexGrace).
    void reloadDoneList(bool force);
    // The "account / location" labels of the done index and the current one,
    // sorted, each once.
    QStringList accountLabels() const;
    // The done index's record of a doneUpload entry, or none.
    std::optional<RQ7DoneRecord> doneRecord(const DoneUploadEntry &entry) const;
    // A fresh listing of forUpload and a forced reload of the doneUpload list.
    void refresh();

    // When the application quits (its aboutToQuit, or the host): nothing
    // more is sent, the uploads on the wire are cancelled and their threads
    // awaited for at most kQuitWait, so none outlives what it uses. Their
    // files stay in forUpload for the next start.
    void stopForQuit();

    // Health and holds.
    void holdUploads(const QString &reason);
    void resumeUploads();
    void applyAccountResult(const RQ7AccountCheck::State &state);
    void noteRefusal(int httpStatus, const QString &failureText);
    void syncQueueRunning();
    void updateHealth();
    // The rules of updateHealth as a pure function.
    static RQ7UploadHealth healthOf(const QList<RQ7UploadItem> &rows, bool wantsRunning,
                                    const std::optional<QString> &hold, const RQ7AccountCheck::State &account,
                                    const std::optional<QString> &addressProblem, RQ7UploadCounts *counts = nullptr);
    // File actions of the upload lists. Each ends in one line, importMessage();
    // actions that must not overlap refuse with a line beginning "Still ".
    // Adds dropped or chosen files and folders to forUpload; the import's
    // result, or none when no import ran or it failed as a whole.
    QCoro::Task<std::optional<RQ7ImportResult>> importFiles(QList<QUrl> urls);
    void cancelImport();
    QCoro::Task<> moveToTrash(QList<DoneUploadEntry> entries);
    QCoro::Task<> uploadAgain(QList<DoneUploadEntry> entries);
    const std::optional<QString> &importMessage() const;
    QString importMessageText() const { return importMessage().value_or(QString()); }
    // Present while an add runs (the queue's import).
    const std::optional<RQ7ImportProgress> &importProgress() const;
    // Present exactly while a Move to Trash runs.
    const std::optional<RQ7FileOperations::RemoveProgress> &removeProgress() const;
    // Raised after each Move to Trash, for views showing the doneUpload contents.
    int removalRefreshCount() const;
    // How Move to Trash removes one file (the freedesktop Trash unless replaced).
    void setRemoveDoneFile(RQ7FileOperations::RemoveFile removeFile);

    // The mark of every half pair of forUpload that waited long enough, by
    // the row's identity (RQ7UploadItem::id).
    const QHash<QString, RQ7HalfPairFlag> &halfPairFlags() const;

    // Why nothing may be sent to the configured server, when its address is
    // not https (a loopback address may use plain http).
    const std::optional<QString> &addressProblem() const { return m_addressProblem; }

Q_SIGNALS:
    void wantsRunningChanged(bool wantsRunning);
    void accountHoldChanged();
    void healthChanged();
    void countsChanged();
    void importMessageChanged();
    void importProgressChanged();
    void removeProgressChanged();
    void removalRefreshCountChanged();
    void halfPairFlagsChanged();
    void doneIndexRevisionChanged(int revision);

private:
    // Records the queue's finished uploads not yet in the done index.
    void recordFinishedUploads();
    void ensureFolders();
    void startWatchers(const RQ7UploadConfig &config);
    void scheduleHealth();
    QCoro::Task<> healthLater(CancelToken token);
    void setAccountHold(std::optional<QString> hold);
    void updateAddressProblem();
    void writeLog(RQ7UploadLogLevel level, const QString &message) const;
    void storedSettingChanged(const QString &key);

    RQ7UploadPrefs m_prefs;
    QString m_setID;
    bool m_checksAccount;
    Log m_log;
    Clock &m_clock;
    DoneUploadsModel *m_done = nullptr;     // child of this station
    RQ7UploadQueue *m_queue = nullptr;      // child of this station
    RQ7AccountCheck *m_account = nullptr;   // child of this station
    RQ7FileOperations *m_files = nullptr;   // child of this station
    RQ7HalfPairWatch *m_halfPairs = nullptr; // child of this station
    std::unique_ptr<RQ7DoneIndex> m_doneIndex;
    int m_doneIndexRevision = 0;
    // The whole finished row, not only its path: a file sent again under a
    // name already in doneUpload comes back with the same path.
    std::optional<RQ7UploadItem> m_lastRecordedDone;
    std::unique_ptr<UploadFolderWatcher> m_forUploadWatcher;
    std::unique_ptr<UploadFolderWatcher> m_doneWatcher;
    bool m_wantsRunning = false;
    std::optional<QString> m_accountHold;
    std::optional<QString> m_refusedKey;
    std::optional<QString> m_addressProblem;
    RQ7UploadHealth m_health;
    RQ7UploadCounts m_counts;
    bool m_healthPending = false;
    bool m_applyPending = false;
    bool m_quitting = false;
    AsyncTask m_healthTask;
};

} // namespace quil
