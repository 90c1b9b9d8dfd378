#pragma once

#include "QuilRQ7Upload/DoneUploadEntry.h"
#include "QuilRQ7Upload/RQ7ImportResult.h"
#include "QuilRQ7Upload/RQ7UploadLogLevel.h"

#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/Clock.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quil {

class RQ7UploadQueue;

// The file actions behind the upload lists: adding dropped files and folders
// to forUpload through the queue's import, cancelling an add, moving doneUpload
// entries to the Trash and putting them back into forUpload to be sent again.
// Each action ends in one line, importMessage(); the file work runs off the
// main thread, and actions that must not overlap refuse with a line that
// begins "Still ". Owned by the upload station with its queue, which must
// outlive it; lives on the main thread, where every operation is called.
class RQ7FileOperations : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(RQ7UploadLogLevel level, const QString &line)>;
    // Removes one doneUpload file for Move to Trash; throws PlatformError.
    using RemoveFile = std::function<void(const QString &path)>;

    // The counts of one Move to Trash.
    struct Tally {
        int rows = 0; // entries all of whose existing files went
        int files = 0;
        QStringList failures; // "name: reason"
        friend bool operator==(const Tally &, const Tally &) = default;
    };

    struct RemoveProgress {
        int completed = 0;
        int total = 0;
        friend bool operator==(const RemoveProgress &, const RemoveProgress &) = default;
    };

    static constexpr std::chrono::milliseconds kProgressSpacing{100};

    // `reloadDoneList` asks the doneUpload list for a forced rescan.
    RQ7FileOperations(RQ7UploadQueue &queue, Log log, std::function<void()> reloadDoneList,
                      Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~RQ7FileOperations() override;

    const std::optional<QString> &importMessage() const { return m_importMessage; }
    // Present exactly while a Move to Trash runs.
    const std::optional<RemoveProgress> &removeProgress() const { return m_removeProgress; }
    // Raised after each Move to Trash, for views showing the doneUpload contents.
    int removalRefreshCount() const { return m_removalRefreshCount; }

    // The freedesktop Trash by default.
    void setRemoveDoneFile(RemoveFile removeFile);
    static void moveFileToTrash(const QString &path); // throws PlatformError

    // Adds what was dropped or chosen. The import's result, or none when no
    // import ran or it failed as a whole (importMessage() says which).
    QCoro::Task<std::optional<RQ7ImportResult>> importFiles(QList<QUrl> urls);
    void cancelImport();
    QCoro::Task<> moveToTrash(QList<DoneUploadEntry> entries);
    QCoro::Task<> uploadAgain(QList<DoneUploadEntry> entries);

    // The steps, public for their tables of cases. Blocking ones run off the main thread.
    // The regular files the given paths stand for: folders at any depth, with
    // hidden entries skipped and folder links never followed.
    static QStringList expandDroppedItems(const QStringList &paths);
    // The list with each movie's thumbnail and each thumbnail's movie added
    // from beside it, every file once.
    static QStringList addPairPartners(const QStringList &files, const QStringList &movieExtensions);
    // The existing files of a doneUpload entry: the file, then a movie's thumbnail.
    static QStringList doneEntryFiles(const DoneUploadEntry &entry, const QString &doneFolder);
    static QString importSummary(const RQ7ImportResult &result);
    static QString importLogLine(const RQ7ImportResult &result);

Q_SIGNALS:
    void importMessageChanged();
    void removeProgressChanged();
    void removalRefreshCountChanged();

private:
    void setImportMessage(std::optional<QString> message);
    void setRemoveProgress(std::optional<RemoveProgress> progress);
    bool refuseWhileImporting();
    bool refuseWhileRemoving();
    QCoro::Task<RQ7ImportResult> runImport(QStringList files);
    QString doneFolder() const;
    void log(RQ7UploadLogLevel level, const QString &line) const;

    RQ7UploadQueue &m_queue;
    Log m_log;
    std::function<void()> m_reloadDoneList;
    Clock &m_clock;
    RemoveFile m_removeDoneFile;
    std::optional<QString> m_importMessage;
    std::optional<RemoveProgress> m_removeProgress;
    int m_removalRefreshCount = 0;
    int m_removeRun = 0;
    // Progress posted from the removal thread reaches this object only while it lives.
    std::shared_ptr<RQ7FileOperations *> m_self;
    CancelToken m_lifeToken; // cancelled when this goes: running actions stop at their next await
};

} // namespace quil
