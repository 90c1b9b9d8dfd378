#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

// What the doneUpload folder holds, rescanned on request: the names of the
// regular files at its top level (hidden ones left out). Scans never overlap
// and, unless forced, start at most once per kSpacing; requests made meanwhile
// become one scan with the newest folder. The listing runs off the main thread.
// Lives on the main thread and is owned by the upload station.
class DoneUploadsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(QSet<QString> fileNames READ fileNames NOTIFY fileNamesChanged)

public:
    static constexpr std::chrono::milliseconds kSpacing{2000};

    explicit DoneUploadsModel(Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~DoneUploadsModel() override;

    // `limit` bounds the listed entries; names are always all collected.
    void requestRescan(const QString &folder, int limit, bool force);

    bool isLoaded() const { return m_isLoaded; }
    const QSet<QString> &fileNames() const { return m_fileNames; }
    int scanCount() const { return m_scanCount; }
    bool isScanning() const { return m_scanTask.isRunning(); }

    // The names of the regular, non-hidden files at the top level of `folder`;
    // empty when it cannot be listed. Touches no model state; any thread.
    static QSet<QString> scan(const QString &folder);

Q_SIGNALS:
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
    void apply(QSet<QString> names);

    Clock &m_clock;
    bool m_isLoaded = false;
    QSet<QString> m_fileNames;
    std::optional<Clock::SteadyTime> m_lastScanEnd;
    std::optional<Request> m_pending;
    int m_scanCount = 0;
    AsyncTask m_trailingTask;
    AsyncTask m_scanTask; // last: cancelled first
};

} // namespace quil
