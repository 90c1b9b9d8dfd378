/*
 * Turns show styles into their stored text and back; reading searches the full list, so a new
 * style must be added there and in rawValue.
 */
#include "Common/ViewfinderShowStyle.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

QList<ViewfinderShowStyle> allViewfinderShowStyles()
{
    return {ViewfinderShowStyle::slide, ViewfinderShowStyle::fade};
}

QString rawValue(ViewfinderShowStyle style)
{
    return style == ViewfinderShowStyle::slide ? QStringLiteral("slide") : QStringLiteral("fade");
}

std::optional<ViewfinderShowStyle> viewfinderShowStyleFromRaw(const QString &raw)
{
    return choiceFromRawValue(allViewfinderShowStyles(), raw);
}

} // namespace quil
