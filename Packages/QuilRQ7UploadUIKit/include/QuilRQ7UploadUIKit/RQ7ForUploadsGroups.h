#pragma once

#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"

#include <QuilRQ7Upload/RQ7HalfPairFlag.h>

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quil {

// The forUpload rows split into what is being sent (photos first, then movies
// and their thumbnails) and what waits, with the counts their headers show.
// A plain value made in one pass.
struct RQ7ForUploadsGroups {
    QList<RQ7QueueRow> rows;
    QList<RQ7QueueRow> sending;
    QList<RQ7QueueRow> waiting;
    int sendingPhotos = 0;
    int sendingMovies = 0; // thumbnails not counted
    int incomplete = 0;    // waiting rows with a half-pair flag

    // `flags`: the station's half-pair flags by item path.
    static RQ7ForUploadsGroups split(const QList<RQ7QueueRow> &rows, const QHash<QString, RQ7HalfPairFlag> &flags);

    // Without anything sent or flagged the list shows its rows without headers.
    bool isSectioned() const { return !sending.isEmpty() || incomplete > 0; }
    // "Sending · 1 photo · 2 movies".
    QString sendingHeader() const;
    // "Waiting · 3", and its warning "1 incomplete" when any row is flagged.
    QString waitingHeader() const;
    std::optional<QString> waitingWarning() const;

    // The footer's "0 photos · 1 movie · 2 files" over the list's items.
    static QString summary(const QList<RQ7UploadItem> &items);
};

} // namespace quil
