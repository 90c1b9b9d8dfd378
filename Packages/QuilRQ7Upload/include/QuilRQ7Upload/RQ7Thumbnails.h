#pragma once

#include <QuilPlatform/CancelToken.h>

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <mutex>
#include <optional>

namespace quil {

// Small pictures of the files in the upload lists, made at the pixel size
// they are shown at and kept in one shared cache bounded by count and by
// pixel memory. thumbnail() blocks: views call it off the main thread.
class RQ7Thumbnails {
public:
    RQ7Thumbnails() = delete;

    static constexpr int kCountLimit = 600;
    static constexpr qint64 kCostLimit = 8 * 1024 * 1024;

    // A least-recently-used cache of pictures that any thread may use at once;
    // when a limit is passed the entries used longest ago leave first.
    class Cache {
    public:
        Cache(int countLimit, qint64 costLimit);
        std::optional<QImage> find(const QString &key);
        // An entry dearer than the whole limit is not kept.
        void insert(const QString &key, const QImage &image, qint64 cost);
        int count() const;
        qint64 totalCost() const;

    private:
        struct Entry {
            QString key;
            QImage image;
            qint64 cost = 0;
        };
        void evict();

        mutable std::mutex m_mutex;
        int m_countLimit;
        qint64 m_costLimit;
        qint64 m_totalCost = 0;
        std::list<Entry> m_entries; // most recently used first
        QHash<QString, std::list<Entry>::iterator> m_index;
    };

    // The shared cache, made once on first use.
    static Cache &cache();

    // The file's picture fitted into side × scale pixels: from the cache, else
    // made (an image file's picture, a movie's first frame) and cached. A null
    // image for a missing, empty or unreadable file, which is not cached, nor
    // is a picture whose lookup was cancelled meanwhile. Any thread.
    static QImage thumbnail(const QString &path, double side, double scale, const CancelToken &token = {});

    // "path#size#modified#pixels": a file replaced under its name gets a new
    // picture, even at the same size.
    static QString key(const QString &path, qint64 fileSize, qint64 modifiedMs, int pixelSize);
};

} // namespace quil
