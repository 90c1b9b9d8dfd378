#include "QuilRQ7UploadUIKit/RQ7Tint.h"

namespace quil {

QString styleColour(RQ7Tint tint)
{
    switch (tint) {
    case RQ7Tint::Green:
        return QStringLiteral("#2e9e44");
    case RQ7Tint::Red:
        return QStringLiteral("#d0312d");
    case RQ7Tint::Orange:
        return QStringLiteral("#e07b00");
    case RQ7Tint::Yellow:
        return QStringLiteral("#d6a800");
    case RQ7Tint::Secondary:
        break;
    }
    return QStringLiteral("palette(placeholder-text)");
}

} // namespace quil
