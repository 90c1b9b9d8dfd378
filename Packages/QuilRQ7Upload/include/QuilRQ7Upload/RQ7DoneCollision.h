#pragma once

#include <QString>

#include <optional>

namespace quil {

// What the move to doneUpload does when the name is already there: replace the
// old file, or keep it and save the uploaded one under a numbered name.
enum class RQ7DoneCollision { Replace, KeepBoth };

// "replace", "keepBoth"; the raw text is also the coded form.
QString rawValue(RQ7DoneCollision value);
std::optional<RQ7DoneCollision> doneCollisionFromRaw(const QString &raw);
inline constexpr RQ7DoneCollision kAllDoneCollisions[] = {RQ7DoneCollision::Replace, RQ7DoneCollision::KeepBoth};

} // namespace quil
