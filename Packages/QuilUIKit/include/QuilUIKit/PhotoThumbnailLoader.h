#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace quil {

// Thumbnails of image files for a photo grid's owner: decoded off the main
// thread on a small pool of its own, scaled once while decoding (the reader
// decodes straight to the asked size, JPEG's DCT scaling included), and kept
// in a cache bounded by bytes. thumbnail() is a cache lookup the grid may call
// on every paint; request() queues one decode per file and returns at once;
// cancel() drops a request that has not started (the cell went out of view).
//
// Lives on the main thread and is called from there; its destruction waits for
// decodes already running.
class PhotoThumbnailLoader : public QObject {
    Q_OBJECT

public:
    PhotoThumbnailLoader(QSize maximumSize, qint64 cacheBytes, int threads = 2, QObject *parent = nullptr);
    ~PhotoThumbnailLoader() override;

    // The cached thumbnail, or a null image.
    QImage thumbnail(const QString &path) const;
    void request(const QString &path);
    void cancel(const QString &path);

    int pendingCount() const { return int(m_pending.size()); }
    qint64 cachedBytes() const { return m_cache.totalCost(); }
    qint64 cacheLimit() const { return m_cache.maxCost(); }

    // Decodes one file to at most `maximumSize` (aspect kept, never enlarged);
    // a null image when it cannot be read. Any thread.
    static QImage decode(const QString &path, QSize maximumSize);

Q_SIGNALS:
    void thumbnailReady(const QString &path);
    // The file could not be read as an image; asking again retries.
    void thumbnailFailed(const QString &path);

private:
    void finished(const QString &path, const QImage &image, const std::shared_ptr<std::atomic_bool> &cancelled);

    QSize m_maximumSize;
    QThreadPool m_pool;
    mutable QCache<QString, QImage> m_cache;
    QHash<QString, std::shared_ptr<std::atomic_bool>> m_pending;
};

} // namespace quil
