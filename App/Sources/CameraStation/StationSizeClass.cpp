/*
 * Converts size classes to and from their text; the reverse lookup searches the list of all cases,
 * so a new case must be added to that list as well as to the switch.
 */
#include "CameraStation/StationSizeClass.h"

#include <QuilPlatform/RawValueChoice.h>

#include <QHash>

namespace quil {

QList<StationSizeClass> allStationSizeClasses()
{
    return {StationSizeClass::full, StationSizeClass::compact, StationSizeClass::mini};
}

QString rawValue(StationSizeClass sizeClass)
{
    switch (sizeClass) {
    case StationSizeClass::full:
        return QStringLiteral("full");
    case StationSizeClass::compact:
        return QStringLiteral("compact");
    case StationSizeClass::mini:
        break;
    }
    return QStringLiteral("mini");
}

std::optional<StationSizeClass> stationSizeClassFromRaw(const QString &raw)
{
    return choiceFromRawValue(allStationSizeClasses(), raw);
}

} // namespace quil
