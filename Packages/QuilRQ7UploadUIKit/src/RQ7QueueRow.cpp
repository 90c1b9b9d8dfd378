/*
 * Builds the rows of the list from the queue's items, joining a movie and its thumbnail into one
 * row, and settles how tall the list may be. pairedRows goes over the items twice, first to index
 * thumbnails by movie path and then to make rows, so a thumbnail may come before or after its
 * movie.
 */
#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"

#include <QHash>

#include <algorithm>

namespace quil {

namespace {

// The dot must follow at least one character of the file name: /q/clip.mov.jpg gives /q/clip.mov,
// while /q/.mov and /q.d/clip stay whole.
QString withoutLastExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.left(dot) : path;
}

bool isWaitingForMovie(const RQ7UploadItem &item)
{
    return item.state.kind == RQ7ItemState::Kind::WaitingForMovie;
}

} // namespace

QList<RQ7QueueRow> RQ7QueueRow::pairedRows(const QList<RQ7UploadItem> &items)
{
    QHash<QString, QString> thumbnailByMovie;
    for (const RQ7UploadItem &item : items) {
        if (item.kind != RQ7ItemKind::MovieThumbnail || isWaitingForMovie(item))
            continue;
        // The first thumbnail of a path wins.
        const QString key = withoutLastExtension(item.id).toLower();
        if (!thumbnailByMovie.contains(key))
            thumbnailByMovie.insert(key, item.id);
    }
    QList<RQ7QueueRow> rows;
    rows.reserve(items.size());
    for (const RQ7UploadItem &item : items) {
        switch (item.kind) {
        case RQ7ItemKind::Photo:
            rows.append({item, std::nullopt});
            break;
        case RQ7ItemKind::Movie: {
            const auto found = thumbnailByMovie.constFind(item.id.toLower());
            rows.append({item, found == thumbnailByMovie.constEnd() ? std::nullopt : std::optional(*found)});
            break;
        }
        case RQ7ItemKind::MovieThumbnail:
            // Any other thumbnail travels in its movie's row, or waits unseen for it.
            if (isWaitingForMovie(item))
                rows.append({item, std::nullopt});
            break;
        }
    }
    return rows;
}

// A height from the host is taken as it is, even above kMaxNaturalHeight; the cap limits the
// content's own height alone.
int RQ7QueueRow::listHeight(std::optional<int> hostHeight, int contentHeight)
{
    if (hostHeight)
        return *hostHeight;
    return std::min(contentHeight, kMaxNaturalHeight);
}

} // namespace quil
