#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// What an import does with a dropped name that already waits in forUpload:
// leave the waiting file, replace it, or import under a new numbered name.
enum class RQ7ImportCollision { Skip, Replace, Duplicate };

// "skip", "replace", "duplicate"; the raw text is also the coded form.
QString rawValue(RQ7ImportCollision value);
// Exact raw texts only: "Skip" or "keepBoth" give none.
std::optional<RQ7ImportCollision> importCollisionFromRaw(const QString &raw);
inline constexpr RQ7ImportCollision kAllImportCollisions[] = {RQ7ImportCollision::Skip, RQ7ImportCollision::Replace,
                                                              RQ7ImportCollision::Duplicate};

} // namespace quil
