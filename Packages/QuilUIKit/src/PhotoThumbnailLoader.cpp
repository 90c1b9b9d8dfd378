/*
 * Decodes image files into bounded thumbnails on worker threads and keeps them in a cache limited
 * by bytes. request() records a cancel token and queues the work; the result is posted back to the
 * loader's thread, where finished() fills the cache and signals. thumbnail() only looks in the
 * cache. The cache and the pending map have no lock, so the loader must be used from its own
 * thread.
 */
#include "QuilUIKit/PhotoThumbnailLoader.h"

#include <QImageReader>

namespace quil {

PhotoThumbnailLoader::PhotoThumbnailLoader(QSize maximumSize, qint64 cacheBytes, int threads, QObject *parent)
    : QObject(parent)
    , m_maximumSize(maximumSize)
{
    m_pool.setMaxThreadCount(std::max(1, threads));
    m_cache.setMaxCost(qsizetype(std::max<qint64>(0, cacheBytes)));
}

PhotoThumbnailLoader::~PhotoThumbnailLoader()
{
    // Workers use this object, so the order matters: flag the tokens, drop queued jobs, then wait
    // for those already running.
    for (const auto &token : std::as_const(m_pending))
        token->store(true);
    m_pool.clear();
    m_pool.waitForDone();
}

QImage PhotoThumbnailLoader::thumbnail(const QString &path) const
{
    if (const QImage *image = m_cache.object(path))
        return *image;
    return {};
}

void PhotoThumbnailLoader::request(const QString &path)
{
    // A failed path ends up in neither container, so it can be requested again.
    if (m_pending.contains(path) || m_cache.contains(path))
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_pending.insert(path, cancelled);
    const QSize maximum = m_maximumSize;
    m_pool.start([this, path, maximum, cancelled] {
        if (cancelled->load())
            return;
        QImage image = decode(path, maximum);
        // Queued to this object: dropped by Qt if the loader is gone by then.
        QMetaObject::invokeMethod(this, [this, path, image = std::move(image), cancelled] {
            finished(path, image, cancelled);
        }, Qt::QueuedConnection);
    });
}

void PhotoThumbnailLoader::cancel(const QString &path)
{
    // Taking the entry out lets a new request start at once, even while the old decode is still
    // running.
    const auto token = m_pending.take(path);
    if (token)
        token->store(true);
}

void PhotoThumbnailLoader::finished(const QString &path, const QImage &image,
                                    const std::shared_ptr<std::atomic_bool> &cancelled)
{
    // A cancelled request that finished anyway is still worth keeping; only a
    // newer request for the same path owns the pending entry.
    if (m_pending.value(path) == cancelled)
        m_pending.remove(path);
    if (image.isNull()) {
        Q_EMIT thumbnailFailed(path);
        return;
    }
    // The cost is in bytes, matching the limit set in the constructor. QCache owns the copy.
    m_cache.insert(path, new QImage(image), qsizetype(image.sizeInBytes()));
    Q_EMIT thumbnailReady(path);
}

QImage PhotoThumbnailLoader::decode(const QString &path, QSize maximumSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && maximumSize.isValid()) {
        // The reader reports the stored size, while the limit applies to the upright picture.
        // Stored 4000x3000 with a quarter turn and a 400x200 limit is compared as 3000x4000,
        // scaled to 150x200, then swapped back to 200x150 because scaling happens before the turn.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        if (size.width() > maximumSize.width() || size.height() > maximumSize.height()) {
            QSize target = size.scaled(maximumSize, Qt::KeepAspectRatio);
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                target.transpose();
            // Very thin images can round to zero: 10000x10 within 100x100 gives 100x0, raised here
            // to 100x1.
            reader.setScaledSize(target.expandedTo(QSize(1, 1)));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The format the raster engine draws fastest.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}

} // namespace quil
