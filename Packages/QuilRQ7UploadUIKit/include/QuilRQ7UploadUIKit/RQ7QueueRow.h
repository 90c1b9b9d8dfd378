#pragma once

#include <QuilRQ7Upload/RQ7UploadItem.h>

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// One row of the forUpload list: a queue item, and for a movie the thumbnail
// item that travels with it. Its identity is the item's path. A plain value.
struct RQ7QueueRow {
    RQ7UploadItem item;
    std::optional<QString> thumbnail;

    // The rows the list shows for the queue's items, in their order: each
    // movie carries the first thumbnail whose path (without ".jpg"), compared
    // lower-cased, is the movie's; such a thumbnail gets no row of its own
    // unless it still waits for its movie. Two passes over a hash table.
    static QList<RQ7QueueRow> pairedRows(const QList<RQ7UploadItem> &items);

    // The most a queue list grows to when its host gives it no height.
    static constexpr int kMaxNaturalHeight = 240;
    // How high a queue list (or its empty text) is drawn: exactly the host's
    // height when given, else its own, capped at kMaxNaturalHeight.
    static int listHeight(std::optional<int> hostHeight, int contentHeight);

    friend bool operator==(const RQ7QueueRow &, const RQ7QueueRow &) = default;
};

} // namespace quil
