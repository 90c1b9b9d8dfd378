#include "Common/FolderThumbStore.h"

#include "Common/ThumbnailLoading.h"

#include <QuilPlatform/CancelToken.h>

#include <QThreadPool>

#include <deque>
#include <mutex>

namespace quil {

namespace {

struct Job {
    QString path;
    EntryKind kind = EntryKind::Other;
};

bool removeJob(std::deque<Job> &jobs, const QString &path)
{
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->path == path) {
            jobs.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

// What the store shares with its workers. `owner` is cleared under the lock
// when the store ends, so a worker holding the lock may post to it.
struct FolderThumbStore::Queue {
    std::mutex mutex;
    FolderThumbStore *owner = nullptr;
    std::deque<Job> quick;  // images and movie covers
    std::deque<Job> frames; // movies whose frame must be decoded
    CancelToken stop;       // cancelled when the store ends
};

FolderThumbStore::FolderThumbStore(QObject *parent)
    : QObject(parent)
    , m_queue(std::make_shared<Queue>())
{
    m_queue->owner = this;
}

FolderThumbStore::~FolderThumbStore()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->owner = nullptr;
        m_queue->quick.clear();
        m_queue->frames.clear();
    }
    m_queue->stop.cancel();
}

QThreadPool &FolderThumbStore::pool()
{
    // Never destroyed: a worker still decoding at exit must not be waited for
    // by a static destructor, and it posts nothing once its store is gone.
    static QThreadPool *const workers = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(kWorkerThreads);
        created->setExpiryTimeout(5000);
        return created;
    }();
    return *workers;
}

void FolderThumbStore::request(const FolderEntry &entry)
{
    const QString &key = entry.path;
    if (m_images.contains(key) || m_inflight.contains(key))
        return;
    const auto failed = m_failed.constFind(key);
    if (failed != m_failed.cend() && *failed == entry.modified)
        return;
    const EntryKind kind = entry.kind();
    if (kind != EntryKind::Movie && kind != EntryKind::Image)
        return;
    m_inflight.insert(key, entry.modified);
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->quick.push_back(Job{key, kind});
    }
    pool().start([queue = m_queue] { work(queue); });
}

void FolderThumbStore::cancel(const QString &path)
{
    if (!m_inflight.contains(path))
        return;
    bool dropped = false;
    {
        std::lock_guard lock(m_queue->mutex);
        dropped = removeJob(m_queue->quick, path) || removeJob(m_queue->frames, path);
    }
    if (!dropped)
        return; // under way: its picture is kept when it comes
    m_inflight.remove(path);
    Q_EMIT requestEnded(path);
}

// One job of one store, taken from the front of its lines: covers and images
// first. Every queued job starts one of these, so none is left behind.
void FolderThumbStore::work(const std::shared_ptr<Queue> &queue)
{
    Job job;
    bool frame = false;
    {
        std::lock_guard lock(queue->mutex);
        if (!queue->owner)
            return;
        if (!queue->quick.empty()) {
            job = std::move(queue->quick.front());
            queue->quick.pop_front();
        } else if (!queue->frames.empty()) {
            job = std::move(queue->frames.front());
            queue->frames.pop_front();
            frame = true;
        } else {
            return; // cancelled meanwhile
        }
    }
    QImage image;
    if (frame)
        image = movieFrameThumbnail(job.path, queue->stop);
    else if (job.kind == EntryKind::Movie)
        image = movieCoverThumbnail(job.path);
    else
        image = imageThumbnail(job.path);

    std::lock_guard lock(queue->mutex);
    FolderThumbStore *owner = queue->owner;
    if (!owner)
        return;
    if (image.isNull() && job.kind == EntryKind::Movie && !frame) {
        queue->frames.push_back(std::move(job));
        pool().start([queue] { work(queue); });
        return;
    }
    // Posted while the store is known to live; Qt drops the call if the store
    // is destroyed before it runs.
    QMetaObject::invokeMethod(
        owner, [owner, path = job.path, image = std::move(image)] { owner->finished(path, image); },
        Qt::QueuedConnection);
}

void FolderThumbStore::finished(const QString &path, const QImage &image)
{
    const QDateTime modified = m_inflight.take(path);
    if (!image.isNull()) {
        m_failed.remove(path);
        m_images.insert(path, image);
        Q_EMIT imageAdded(path);
    } else {
        m_failed.insert(path, modified);
    }
    Q_EMIT requestEnded(path);
}

} // namespace quil
