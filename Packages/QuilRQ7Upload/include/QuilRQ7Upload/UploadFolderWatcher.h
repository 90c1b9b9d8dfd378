#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quil {

// Tells its owner, after a quiet period, that something changed in one
// folder; the owner lists the folder again. Built on inotify behind a socket
// notifier, because a plain file-system watcher loses a folder that is
// removed or renamed: when the folder itself goes (deleted, renamed away,
// unmounted) the watch is closed and the path is tried again every
// retryInterval, and the owner hears once when it is back. Lives on the main
// thread; its owner stops it before dropping it, and the destructor stops it.
class UploadFolderWatcher {
public:
    UploadFolderWatcher(QString path, std::function<void()> onChange, std::chrono::milliseconds debounce,
                        std::chrono::milliseconds retryInterval, Clock &clock = Clock::system());
    ~UploadFolderWatcher();
    UploadFolderWatcher(const UploadFolderWatcher &) = delete;
    UploadFolderWatcher &operator=(const UploadFolderWatcher &) = delete;

    const QString &path() const { return m_path; }
    // Opens the folder and arms the watch, or schedules a retry. Called at creation.
    void start();
    // Nothing is opened, fired or retried after this.
    void stop();

    bool isArmed() const { return m_notifier != nullptr; }
    bool isFirePending() const { return m_fire.isRunning(); }
    bool isRetryPending() const { return m_retry.isRunning(); }
    // When the last events were read; the quiet period runs from there.
    std::optional<Clock::SteadyTime> lastEventAt() const { return m_lastEventAt; }

private:
    bool open();
    void handleEvents();
    void disarm();
    void scheduleFire();
    void scheduleRetry();
    QCoro::Task<> fireLater(CancelToken token);
    QCoro::Task<> retryLater(CancelToken token);

    QString m_path;
    std::function<void()> m_onChange;
    std::chrono::milliseconds m_debounce;
    std::chrono::milliseconds m_retryInterval;
    Clock &m_clock;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_stopped = false;
    std::optional<Clock::SteadyTime> m_lastEventAt;
    AsyncTask m_retry;
    AsyncTask m_fire;
};

} // namespace quil
