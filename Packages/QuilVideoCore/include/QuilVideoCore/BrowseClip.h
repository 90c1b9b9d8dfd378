#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace quil {

// One movie found for a customer; identified by `id`, its full path. A plain
// value that crosses threads freely.
struct BrowseClip {
    QString id;
    QString customerID;
    QString url;                         // the movie's path
    std::optional<QString> thumbnailURL; // present only when the file exists
    std::optional<QDateTime> capturedAt; // the movie's modification time, when readable

    friend bool operator==(const BrowseClip &, const BrowseClip &) = default;
};

size_t qHash(const BrowseClip &clip, size_t seed = 0);

} // namespace quil
