#include "QuilRQ7Upload/UploadFolderWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace quil {

namespace {

// Entries added, removed, renamed or finished writing inside the folder.
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
// The folder itself went away: its watch is gone for good.
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

UploadFolderWatcher::UploadFolderWatcher(QString path, std::function<void()> onChange,
                                         std::chrono::milliseconds debounce, std::chrono::milliseconds retryInterval,
                                         Clock &clock)
    : m_path(std::move(path))
    , m_onChange(std::move(onChange))
    , m_debounce(debounce)
    , m_retryInterval(retryInterval)
    , m_clock(clock)
{
    start();
}

UploadFolderWatcher::~UploadFolderWatcher()
{
    stop();
}

void UploadFolderWatcher::start()
{
    if (m_stopped || m_notifier)
        return;
    if (!open())
        scheduleRetry();
}

bool UploadFolderWatcher::open()
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray path = QFile::encodeName(m_path);
    // IN_ONLYDIR: a file put where the folder should be is not a folder to watch.
    if (::inotify_add_watch(fd, path.constData(), kEntryEvents | kGoneEvents | IN_ONLYDIR | IN_EXCL_UNLINK) < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { handleEvents(); });
    return true;
}

void UploadFolderWatcher::stop()
{
    m_stopped = true;
    m_fire.cancel();
    m_retry.cancel();
    disarm();
}

void UploadFolderWatcher::disarm()
{
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    m_notifier.reset();
    ::close(m_fd);
    m_fd = -1;
}

void UploadFolderWatcher::handleEvents()
{
    if (!m_notifier)
        return;
    bool gone = false;
    bool any = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            any = true;
            if (event->mask & kGoneEvents)
                gone = true;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!any)
        return;
    m_lastEventAt = m_clock.steadyNow();
    // A burst of events gives one callback, a quiet period after its last event.
    scheduleFire();
    if (gone) {
        disarm();
        scheduleRetry();
    }
}

void UploadFolderWatcher::scheduleFire()
{
    if (m_stopped)
        return;
    m_fire.start([this](CancelToken token) { return fireLater(token); });
}

void UploadFolderWatcher::scheduleRetry()
{
    if (m_stopped)
        return;
    m_retry.start([this](CancelToken token) { return retryLater(token); });
}

QCoro::Task<> UploadFolderWatcher::fireLater(CancelToken token)
{
    co_await m_clock.sleep(m_debounce, token);
    if (token.isCancelled() || m_stopped)
        co_return;
    m_onChange(); // last: the owner may drop this watcher in its callback
}

QCoro::Task<> UploadFolderWatcher::retryLater(CancelToken token)
{
    // One flow keeps trying, so no retry ever replaces the flow it runs in.
    for (;;) {
        co_await m_clock.sleep(m_retryInterval, token);
        if (token.isCancelled() || m_stopped || m_notifier)
            co_return;
        if (open()) {
            scheduleFire(); // the owner lists the folder once it is back
            co_return;
        }
    }
}

} // namespace quil
