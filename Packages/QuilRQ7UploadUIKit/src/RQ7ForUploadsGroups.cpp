/*
 * Splits the queue's paired rows into those being sent and those still waiting, and words the
 * headers, warning and summary shown for them. split fills both the lists and the counts in one
 * pass, and the header methods read them later, so a group filled in another way must keep the two
 * in step. summary stands apart: it counts plain items, not rows.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsGroups.h"

#include "CountedText.h"

#include <QStringList>

namespace quil {

RQ7ForUploadsGroups RQ7ForUploadsGroups::split(const QList<RQ7QueueRow> &rows,
                                               const QHash<QString, RQ7HalfPairFlag> &flags)
{
    RQ7ForUploadsGroups groups;
    groups.rows = rows;
    // Movies are held back and appended after the loop, so photo, movie, photo comes out as photo,
    // photo, movie.
    QList<RQ7QueueRow> movies;
    for (const RQ7QueueRow &row : rows) {
        if (row.item.state.kind != RQ7ItemState::Kind::Uploading) {
            groups.waiting.append(row);
            // Flags count for waiting rows alone; a flagged row that is being sent adds nothing to
            // the warning.
            if (flags.contains(row.item.id))
                ++groups.incomplete;
            continue;
        }
        switch (row.item.kind) {
        case RQ7ItemKind::Photo:
            groups.sending.append(row);
            ++groups.sendingPhotos;
            break;
        case RQ7ItemKind::Movie:
            movies.append(row);
            ++groups.sendingMovies;
            break;
        case RQ7ItemKind::MovieThumbnail:
            movies.append(row);
            break;
        }
    }
    groups.sending.append(movies);
    return groups;
}

QString RQ7ForUploadsGroups::sendingHeader() const
{
    QStringList parts{QStringLiteral("Sending")};
    if (sendingPhotos > 0)
        parts.append(countedText(sendingPhotos, QStringLiteral("photo")));
    if (sendingMovies > 0)
        parts.append(countedText(sendingMovies, QStringLiteral("movie")));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString RQ7ForUploadsGroups::waitingHeader() const
{
    return QStringLiteral("Waiting \u00b7 ") + QLocale().toString(waiting.size());
}

std::optional<QString> RQ7ForUploadsGroups::waitingWarning() const
{
    if (incomplete < 1)
        return std::nullopt;
    return QLocale().toString(incomplete) + QStringLiteral(" incomplete");
}

QString RQ7ForUploadsGroups::summary(const QList<RQ7UploadItem> &items)
{
    int photos = 0;
    int movies = 0;
    for (const RQ7UploadItem &item : items) {
        // Each comparison adds 0 or 1. A movie's thumbnail is neither photo nor movie but still a
        // file: two photos, a movie and its thumbnail give 2, 1 and 4.
        photos += item.kind == RQ7ItemKind::Photo;
        movies += item.kind == RQ7ItemKind::Movie;
    }
    return QStringList{countedText(photos, QStringLiteral("photo")), countedText(movies, QStringLiteral("movie")),
                       countedText(items.size(), QStringLiteral("file"))}
        .join(QStringLiteral(" \u00b7 "));
}

} // namespace quil
