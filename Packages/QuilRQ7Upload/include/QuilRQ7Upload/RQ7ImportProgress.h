#pragma once

#include <QString>

#include <optional>

namespace quil {

// Progress of the running import: files planned, files copied, and the source
// name of the file being copied.
struct RQ7ImportProgress {
    int total = 0;
    int completed = 0;
    std::optional<QString> current;

    // completed / total, not capped; 0 when total is below 1.
    double fraction() const { return total < 1 ? 0.0 : double(completed) / double(total); }

    friend bool operator==(const RQ7ImportProgress &, const RQ7ImportProgress &) = default;
};

} // namespace quil
