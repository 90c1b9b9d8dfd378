#pragma once

#include "QuilRQ7Upload/DoneUploadEntry.h"
#include "QuilRQ7Upload/DoneUploadsBreakdown.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

// What the doneUpload folder holds, rescanned on request: its top level
// (hidden files left out) as entries newest first, each movie with its
// thumbnail folded into one, counted by kind and customer, and the names of
// every regular file. Scans never overlap and, unless forced, start at most
// once per kSpacing; requests made meanwhile become one scan with the newest
// folder. The listing runs off the main thread. Lives on the main thread and
// is owned by the upload station.
class DoneUploadsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(QSet<QString> fileNames READ fileNames NOTIFY fileNamesChanged)
    Q_PROPERTY(int todayCount READ todayCount NOTIFY todayCountChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)

public:
    static constexpr std::chrono::milliseconds kSpacing{2000};

    // One listed file of a scan.
    struct File {
        QString name;
        RQ7ItemKind kind = RQ7ItemKind::Photo;
        QDateTime date;
        qint64 size = 0;
    };

    struct ScanResult {
        QList<DoneUploadEntry> entries; // newest first, at most the limit
        int total = 0; // entries before the limit
        int today = 0; // entries dated today, before the limit
        DoneUploadsBreakdown breakdown;
        QSet<QString> names; // every regular file found
        friend bool operator==(const ScanResult &, const ScanResult &) = default;
    };

    explicit DoneUploadsModel(Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~DoneUploadsModel() override;

    // `limit` bounds the listed entries; names are always all collected.
    void requestRescan(const QString &folder, int limit, bool force);

    const QList<DoneUploadEntry> &entries() const { return m_entries; }
    int todayCount() const { return m_todayCount; }
    int totalCount() const { return m_totalCount; }
    const DoneUploadsBreakdown &breakdown() const { return m_breakdown; }
    bool isLoaded() const { return m_isLoaded; }
    const QSet<QString> &fileNames() const { return m_fileNames; }
    int scanCount() const { return m_scanCount; }
    bool isScanning() const { return m_scanTask.isRunning(); }

    // The listing itself: `folder`'s top level with movies paired to their
    // thumbnails, "today" being the day of `now`; the empty result when the
    // folder cannot be listed. Touches no model state; any thread.
    static ScanResult scan(const QString &folder, int limit, const QDateTime &now);
    // The movie extensions of the doneUpload list, fixed whatever the queue's are.
    static const QStringList &movieExtensions();

Q_SIGNALS:
    void entriesChanged();
    void todayCountChanged(int count);
    void totalCountChanged(int count);
    void breakdownChanged();
    void isLoadedChanged(bool loaded);
    void fileNamesChanged();

private:
    struct Request {
        QString folder;
        int limit = 0;
    };

    void startScan();
    QCoro::Task<> runScan(Request request, CancelToken token);
    QCoro::Task<> runTrailing(std::chrono::nanoseconds wait, CancelToken token);
    void apply(ScanResult result);

    Clock &m_clock;
    QList<DoneUploadEntry> m_entries;
    int m_todayCount = 0;
    int m_totalCount = 0;
    DoneUploadsBreakdown m_breakdown;
    bool m_isLoaded = false;
    QSet<QString> m_fileNames;
    std::optional<Clock::SteadyTime> m_lastScanEnd;
    std::optional<Request> m_pending;
    int m_scanCount = 0;
    AsyncTask m_trailingTask;
    AsyncTask m_scanTask; // last: cancelled first
};

} // namespace quil
