#pragma once

#include <QUrl>
#include <QUuid>

namespace quil {

// The take the trim sheet is up for: the waiting job's id and its raw movie.
// Two items are the same sheet when their movies' paths are equal, so a take
// with another file replaces the sheet. A plain value.
struct TrimItem {
    QUuid jobID;
    QUrl url;

    bool sameSheet(const TrimItem &other) const { return url.path() == other.url.path(); }
};

} // namespace quil
