#include "RQ7FolderWalk.h"

#include "QuilRQ7Upload/RQ7Naming.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

using Entry = RQ7UploadQueue::Entry;

// Names per batch: small enough to spread a folder over the helpers, large
// enough that handing a batch over costs nothing next to its lstats.
constexpr size_t kBatchNames = 128;
// Batches waiting beyond this are worked by the reading thread itself, which
// bounds how many folders are held open at once.
constexpr size_t kMaxWaitingBatches = 32;
// Helpers start only once this many batches wait: small folders are listed on
// the calling thread alone.
constexpr size_t kBatchesBeforeHelpers = 2;

// A folder being listed; it stays open while any of its names still waits.
struct OpenFolder {
    int fd = -1;
    QString path;
    OpenFolder(int fd, QString path) : fd(fd), path(std::move(path)) {}
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder() { ::close(fd); }
};

struct NameBatch {
    std::shared_ptr<OpenFolder> folder;
    // The names back to back, each ended by its NUL: one allocation a batch
    // rather than one a name, on the thread that reads the folders.
    std::string names;
    std::size_t count = 0;
    QList<Entry> entries;
};

class FolderWalk {
public:
    FolderWalk(const QString &root, QStringList movieExtensions)
        : m_rootWithSlash(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')),
          m_movieExtensions(std::move(movieExtensions))
    {
    }

    ~FolderWalk() { stopHelpers(); }

    QList<Entry> run(int fd, const QString &folderPath)
    {
        walk(std::make_shared<OpenFolder>(fd, folderPath));
        while (workOneBatch()) {
        }
        stopHelpers();
        if (m_error)
            std::rethrow_exception(m_error);
        QList<Entry> entries;
        qsizetype count = 0;
        for (const NameBatch &batch : m_batches)
            count += batch.entries.size();
        entries.reserve(count);
        for (NameBatch &batch : m_batches)
            entries.append(std::move(batch.entries));
        return entries;
    }

private:
    void walk(const std::shared_ptr<OpenFolder> &folder)
    {
        // The batches keep the folder's own descriptor open; the listing reads a copy.
        const int listed = ::dup(folder->fd);
        DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0)
                ::close(listed);
            return;
        }
        NameBatch *batch = nullptr;
        while (const dirent *item = ::readdir(dir)) {
            if (item->d_name[0] == '.')
                continue;
            unsigned char type = item->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(folder->fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN);
            }
            if (type == DT_DIR) {
                // What comes before the subfolder is listed before it.
                queue(std::exchange(batch, nullptr));
                const int child = ::openat(folder->fd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walk(std::make_shared<OpenFolder>(child, folder->path + QLatin1Char('/')
                                                                 + QFile::decodeName(item->d_name)));
            } else if (type == DT_REG) {
                if (!batch) {
                    batch = &m_batches.emplace_back();
                    batch->folder = folder;
                    batch->names.reserve(kBatchNames * 32);
                }
                batch->names.append(item->d_name, std::strlen(item->d_name) + 1);
                if (++batch->count == kBatchNames)
                    queue(std::exchange(batch, nullptr));
            }
        }
        queue(batch);
        ::closedir(dir);
    }

    void queue(NameBatch *batch)
    {
        if (!batch)
            return;
        size_t waiting = 0;
        {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back(batch);
            waiting = m_waiting.size();
        }
        m_wake.notify_one();
        if (m_helpers.empty() && waiting >= kBatchesBeforeHelpers)
            startHelpers();
        if (waiting > kMaxWaitingBatches)
            workOneBatch();
    }

    void startHelpers()
    {
        const int count = std::clamp(QThread::idealThreadCount() - 1, 1, 7);
        for (int i = 0; i < count; ++i)
            m_helpers.emplace_back([this] {
                while (NameBatch *batch = nextBatch(true))
                    listGuarded(*batch);
            });
    }

    void stopHelpers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
        m_helpers.clear();
    }

    // The next waiting batch; a helper waits for one until the walk is over.
    NameBatch *nextBatch(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_wake.wait(lock, [this] { return m_done || !m_waiting.empty(); });
        if (m_waiting.empty())
            return nullptr;
        NameBatch *batch = m_waiting.front();
        m_waiting.pop_front();
        return batch;
    }

    bool workOneBatch()
    {
        NameBatch *batch = nextBatch(false);
        if (!batch)
            return false;
        listGuarded(*batch);
        return true;
    }

    // A failure (out of memory) is carried to the caller, never out of a helper.
    void listGuarded(NameBatch &batch)
    {
        try {
            list(batch);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        batch.folder.reset();
    }

    void list(NameBatch &batch) const
    {
        const OpenFolder &folder = *batch.folder;
        batch.entries.reserve(qsizetype(batch.count));
        for (std::size_t at = 0; at < batch.names.size(); at += std::strlen(batch.names.data() + at) + 1) {
            const char *raw = batch.names.data() + at;
            const QString name = QFile::decodeName(raw);
            const std::optional<RQ7ItemKind> kind = RQ7Naming::kind(name, m_movieExtensions);
            if (!kind)
                continue;
            struct stat info {};
            if (::fstatat(folder.fd, raw, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
                continue;
            Entry entry;
            entry.url = folder.path + QLatin1Char('/') + name;
            entry.rel = entry.url.startsWith(m_rootWithSlash) ? entry.url.mid(m_rootWithSlash.size()) : name;
            entry.kind = *kind;
            entry.code = RQ7Naming::code(name);
            entry.size = qint64(info.st_size);
            entry.mdate = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
            entry.name = name;
            entry.pairKey = RQ7UploadQueue::pairKey(*kind, entry.rel);
            batch.entries << std::move(entry);
        }
    }

    const QString m_rootWithSlash;
    const QStringList m_movieExtensions;
    std::deque<NameBatch> m_batches; // in walk order; a deque keeps batches in place as it grows
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<NameBatch *> m_waiting;
    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::thread> m_helpers;
};

} // namespace

QList<RQ7UploadQueue::Entry> walkUploadFolder(const QString &root, const QStringList &movieExtensions)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    FolderWalk walk(root, movieExtensions);
    return walk.run(fd, root.endsWith(QLatin1Char('/')) && root.size() > 1 ? root.chopped(1) : root);
}

} // namespace quil
