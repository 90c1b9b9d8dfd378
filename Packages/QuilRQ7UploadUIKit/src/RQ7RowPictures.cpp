/*
 * Keeps the total size and picture of list rows in memory and looks up missing ones in the
 * background, one at a time. find() answers from m_known or queues the request in m_asks; drain()
 * takes the newest request, stores the result and emits ready() with its key. m_asked holds the
 * keys queued or being looked up, so a key leaves it whenever its request is dropped or finished.
 */
#include "QuilRQ7UploadUIKit/RQ7RowPictures.h"

#include <QuilRQ7Upload/RQ7Thumbnails.h>
#include <QuilPlatform/Async.h>

#include <QFileInfo>

namespace quil {

RQ7RowPictures::RQ7RowPictures(QObject *parent)
    : QObject(parent)
{
}

RQ7RowPictures::~RQ7RowPictures() = default;

// The pointer leads into m_known, so use it at once: a later insert or clear() can make it
// invalid.
const RQ7RowPictures::Extras *RQ7RowPictures::find(const Request &request)
{
    const auto found = m_known.constFind(request.key);
    if (found != m_known.constEnd())
        return &found->extras;
    if (m_asked.contains(request.key))
        return nullptr;
    m_asked.insert(request.key);
    m_asks.append(request);
    // Rows scrolled past long ago are no longer wanted.
    while (m_asks.size() > kWaitingAsks)
        m_asked.remove(m_asks.takeFirst().key);
    if (!m_task.isRunning())
        m_task.start([this](CancelToken token) { return drain(std::move(token)); });
    return nullptr;
}

void RQ7RowPictures::refresh()
{
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        if (m_asked.contains(it.key()))
            continue;
        m_asked.insert(it.key());
        m_asks.prepend(it->request); // after the rows asked for the first time
    }
    // Requests are dropped from the front, where the repeated reads were just put, so first-time
    // rows outlast them.
    while (m_asks.size() > kWaitingAsks)
        m_asked.remove(m_asks.takeFirst().key);
    if (!m_asks.isEmpty() && !m_task.isRunning())
        m_task.start([this](CancelToken token) { return drain(std::move(token)); });
}

void RQ7RowPictures::clear()
{
    m_task.cancel();
    m_known.clear();
    m_asks.clear();
    m_asked.clear();
}

std::optional<qint64> RQ7RowPictures::totalSize(const QStringList &paths)
{
    // Stays empty when none of the paths exist, which differs from a total of 0 for empty files.
    std::optional<qint64> total;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        total = total.value_or(0) + info.size();
    }
    return total;
}

QCoro::Task<> RQ7RowPictures::drain(CancelToken token)
{
    while (!m_asks.isEmpty()) {
        // Newest first, so the rows just scrolled into view are served before older ones.
        const Request request = m_asks.takeLast();
        auto lookup = [request, token] {
            Extras extras;
            extras.size = totalSize(request.sizePaths);
            if (!request.picturePath.isEmpty())
                extras.image = RQ7Thumbnails::thumbnail(request.picturePath, request.side, request.scale, token);
            return extras;
        };
        Extras extras = co_await runInBackground(std::move(lookup));
        // Tested before any member is touched, as clear() may have emptied them during the lookup.
        if (token.isCancelled())
            co_return;
        m_asked.remove(request.key);
        const auto known = m_known.constFind(request.key);
        if (known != m_known.constEnd() && known->extras.size == extras.size && known->extras.image == extras.image)
            continue; // read again and unchanged: nothing to repaint
        if (m_known.size() >= kKeptRows)
            m_known.clear(); // the rows on screen ask again
        m_known.insert(request.key, Known{request, std::move(extras)});
        Q_EMIT ready(request.key);
    }
}

} // namespace quil
