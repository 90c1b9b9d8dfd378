#pragma once

#include <QtGlobal>

namespace quil {

// Body bytes sent of one upload request, and how many it has.
struct RQ7Progress {
    qint64 bytesSent = 0;
    qint64 totalBytes = 0;

    // bytesSent / totalBytes capped at 1; 0 when totalBytes is below 1.
    double fraction() const;

    friend bool operator==(const RQ7Progress &, const RQ7Progress &) = default;
};

} // namespace quil
