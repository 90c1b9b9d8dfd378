#pragma once

#include "Common/FolderEntry.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QDateTime>

#include <memory>

class QThreadPool;

namespace quil {

// The pictures of one listing, one per file path, each made once. request()
// queues a picture unless it is cached or under way; a few worker threads make
// them, covers and images before frames decoded from movies (a movie without
// a readable cover goes back in line for its frame). cancel() drops a request
// that has not started, as for a cell scrolled out of view; a picture already
// being made is finished and kept. A file whose picture could not be made is
// remembered with its modification time and not tried again until that
// changes: cells ask at every repaint, and a broken movie would be decoded
// over and over.
//
// Results reach the store on the main thread, and never once the store is
// gone: its end cuts the workers off before they can post to it, and tells
// the movie decoders still running to stop. No size limit: the store lives
// as long as its listing. Main thread.
class FolderThumbStore : public QObject {
    Q_OBJECT

public:
    static constexpr int kWorkerThreads = 3;

    explicit FolderThumbStore(QObject *parent = nullptr);
    ~FolderThumbStore() override;

    const QHash<QString, QImage> &images() const { return m_images; }
    QImage image(const QString &path) const { return m_images.value(path); }
    bool isInFlight(const QString &path) const { return m_inflight.contains(path); }
    qsizetype inflightCount() const { return m_inflight.size(); }

    void request(const FolderEntry &entry);
    void cancel(const QString &path);

    // The workers every store shares; it may outlive the application object.
    static QThreadPool &pool();

Q_SIGNALS:
    void imageAdded(const QString &path);
    // A request ended: with a picture, without one, or cancelled before it started.
    void requestEnded(const QString &path);

private:
    struct Queue;
    static void work(const std::shared_ptr<Queue> &queue);
    void finished(const QString &path, const QImage &image);

    std::shared_ptr<Queue> m_queue;
    QHash<QString, QImage> m_images;
    QHash<QString, QDateTime> m_inflight; // the modification time each was asked with
    QHash<QString, QDateTime> m_failed;   // files without a picture, as they were then
};

} // namespace quil
