#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quil {

// The layout class of the Camera Station window, by its size: the ordinary
// window, a small window showing the live view, or a thin strip. Its raw value
// ("full", "compact", "mini") is its identity and its label in log lines.
enum class StationSizeClass { full, compact, mini };

QList<StationSizeClass> allStationSizeClasses();
QString rawValue(StationSizeClass sizeClass);
// The case whose raw value is exactly `raw`; nothing for any other text.
std::optional<StationSizeClass> stationSizeClassFromRaw(const QString &raw);

inline size_t qHash(StationSizeClass sizeClass, size_t seed = 0)
{
    return qHash(rawValue(sizeClass), seed);
}

} // namespace quil
