#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// How the viewfinder is brought into view in the Video Status panel, stored as
// its raw value under "prefStatusViewfinderShowStyle". Equality and hashing go
// by case; the raw value is its identity.
enum class ViewfinderShowStyle { slide, fade };

QList<ViewfinderShowStyle> allViewfinderShowStyles();
QString rawValue(ViewfinderShowStyle style);
// The case whose raw value is exactly `raw`, letter case included.
std::optional<ViewfinderShowStyle> viewfinderShowStyleFromRaw(const QString &raw);

} // namespace quil
