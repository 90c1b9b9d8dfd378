/*
 * Turns a progress style into its raw text or its display label, and raw text back into a style.
 */
#include "QuilRQ7Upload/RQ7ProgressStyle.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

QString rawValue(RQ7ProgressStyle style)
{
    switch (style) {
    case RQ7ProgressStyle::Bar:
        return QStringLiteral("bar");
    case RQ7ProgressStyle::Reveal:
        return QStringLiteral("reveal");
    case RQ7ProgressStyle::Ring:
        // Ring leaves the switch for the shared return below, which also covers a value outside
        // the enumeration; label() works the same way.
        break;
    }
    return QStringLiteral("ring");
}

std::optional<RQ7ProgressStyle> progressStyleFromRaw(const QString &raw)
{
    return choiceFromRawValue(kAllProgressStyles, raw);
}

QString label(RQ7ProgressStyle style)
{
    switch (style) {
    case RQ7ProgressStyle::Bar:
        return QStringLiteral("Bar under thumbnail");
    case RQ7ProgressStyle::Reveal:
        return QStringLiteral("Dim and reveal");
    case RQ7ProgressStyle::Ring:
        break;
    }
    return QStringLiteral("Ring");
}

} // namespace quil
