/*
 * Makes small upright pictures of image and movie files, and keeps them in one shared cache
 * limited by count and by bytes. thumbnail() looks in the cache first, then tries the file as a
 * picture and, failing that, as a movie. The cache lists its entries from most to least recently
 * used, with an index of list positions by key; the list, the index and the total cost must change
 * together under the mutex.
 */
#include "QuilRQ7Upload/RQ7Thumbnails.h"

#include <QuilPlatform/ImageGenerator.h>
#include <QuilPlatform/PlatformError.h>

#include <QFileInfo>
#include <QImageReader>

namespace quil {

RQ7Thumbnails::Cache::Cache(int countLimit, qint64 costLimit)
    : m_countLimit(countLimit)
    , m_costLimit(costLimit)
{
}

std::optional<QImage> RQ7Thumbnails::Cache::find(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(key);
    if (found == m_index.cend())
        return std::nullopt;
    // Splicing moves the entry to the front without copying it or invalidating its iterator, so
    // the index stays correct.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return m_entries.front().image;
}

void RQ7Thumbnails::Cache::insert(const QString &key, const QImage &image, qint64 cost)
{
    const std::lock_guard lock(m_mutex);
    // The old entry goes first, so its cost isn't counted twice. This happens even when the new
    // image proves too large to keep, so an outdated one never remains under the key.
    if (const auto found = m_index.constFind(key); found != m_index.cend()) {
        m_totalCost -= found.value()->cost;
        m_entries.erase(found.value());
        m_index.erase(found);
    }
    if (cost > m_costLimit)
        return;
    m_entries.push_front(Entry{key, image, cost});
    m_index.insert(key, m_entries.begin());
    m_totalCost += cost;
    evict();
}

// Takes no lock, so the caller must hold the mutex. Entries leave from the least recently used
// end: with a cost limit of 100 and a total of 120, dropping one that costs 30 leaves 90 and
// stops.
void RQ7Thumbnails::Cache::evict()
{
    while (!m_entries.empty() && (int(m_entries.size()) > m_countLimit || m_totalCost > m_costLimit)) {
        m_totalCost -= m_entries.back().cost;
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

int RQ7Thumbnails::Cache::count() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

qint64 RQ7Thumbnails::Cache::totalCost() const
{
    const std::lock_guard lock(m_mutex);
    return m_totalCost;
}

RQ7Thumbnails::Cache &RQ7Thumbnails::cache()
{
    static Cache shared(kCountLimit, kCostLimit);
    return shared;
}

// Size and modification time are part of the key, so a changed file misses the cache; its old
// picture stays until evicted. Each pixel size has its own entry.
QString RQ7Thumbnails::key(const QString &path, qint64 fileSize, qint64 modifiedMs, int pixelSize)
{
    return path + QLatin1Char('#') + QString::number(fileSize) + QLatin1Char('#') + QString::number(modifiedMs)
        + QLatin1Char('#') + QString::number(pixelSize);
}

QImage RQ7Thumbnails::thumbnail(const QString &path, double side, double scale, const CancelToken &token)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1)
        return {};
    // The fraction is cut off, so 40.5 becomes 40 and anything below 1 gives a null image.
    const int pixels = int(side * scale);
    if (pixels < 1)
        return {};
    const QString cacheKey = key(path, info.size(), info.lastModified().toMSecsSinceEpoch(), pixels);
    if (std::optional<QImage> cached = cache().find(cacheKey))
        return *cached;

    QImage image;
    QImageReader reader(path);
    reader.setAutoTransform(true); // upright by its orientation tag
    if (reader.canRead()) {
        // Decoded straight to the shown size (JPEG scales while decoding).
        QSize size = reader.size();
        // Pictures are only ever shrunk: 4000 x 3000 for 200 pixels is read as 200 x 150. The box
        // is square, so a picture turned by its orientation tag still fits.
        if (size.isValid() && (size.width() > pixels || size.height() > pixels))
            reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
        image = reader.read();
        // Covers readers that could not tell the size beforehand or did not deliver the requested
        // one.
        if (!image.isNull() && (image.width() > pixels || image.height() > pixels))
            image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        try {
            ImageGenerator generator(path, ImageGenerator::Orientation::Upright);
            generator.setMaximumSize(QSize(pixels, pixels));
            image = generator.image(MediaTime::zero(), token);
        } catch (const std::exception &) {
            return {}; // neither a picture nor a movie: the view keeps its symbol
        }
    }
    // Neither a failure nor a cancelled request is cached, so the next call tries again.
    if (image.isNull() || token.isCancelled())
        return {};
    // The cost is the memory of the decoded pixels, not the file size: 200 x 150 at 4 bytes a
    // pixel is 120000.
    cache().insert(cacheKey, image, qint64(image.bytesPerLine()) * image.height());
    return image;
}

} // namespace quil
