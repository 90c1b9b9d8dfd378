#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// Where the live viewfinder sits in the Video Status panel, stored as its raw
// value under "prefStatusViewfinderPosition"; the settings show the raw value.
// Equality and hashing go by case; the raw value is its identity.
enum class ViewfinderPosition { above, below, left, right };

QList<ViewfinderPosition> allViewfinderPositions();
QString rawValue(ViewfinderPosition position);
// The case whose raw value is exactly `raw`, letter case included.
std::optional<ViewfinderPosition> viewfinderPositionFromRaw(const QString &raw);

} // namespace quil
