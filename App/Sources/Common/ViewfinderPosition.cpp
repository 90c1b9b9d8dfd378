/*
 * Turns viewfinder positions into their stored text and back, the way back being a search through
 * the list of all positions.
 */
#include "Common/ViewfinderPosition.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

QList<ViewfinderPosition> allViewfinderPositions()
{
    // A position left out here could not be read back from its stored text.
    return {ViewfinderPosition::above, ViewfinderPosition::below, ViewfinderPosition::left, ViewfinderPosition::right};
}

QString rawValue(ViewfinderPosition position)
{
    switch (position) {
    case ViewfinderPosition::above:
        return QStringLiteral("Above");
    case ViewfinderPosition::below:
        return QStringLiteral("Below");
    case ViewfinderPosition::left:
        return QStringLiteral("Left");
    case ViewfinderPosition::right:
        // Leaves the switch for the final return, which gives every path a value.
        break;
    }
    return QStringLiteral("Right");
}

std::optional<ViewfinderPosition> viewfinderPositionFromRaw(const QString &raw)
{
    return choiceFromRawValue(allViewfinderPositions(), raw);
}

} // namespace quil
