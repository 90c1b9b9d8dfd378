/*
 * Turns an RQ7Tint into style sheet text, a QColor or, through a colour, a tinted symbol. The
 * fixed colours sit in one place so that text and QColor agree.
 */
#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QuilPlatform/SystemImage.h>

#include <QPalette>

#include <optional>

namespace quil {

namespace {

// No value means that the tint follows the palette, and the callers then choose the role.
std::optional<QColor> fixedColour(RQ7Tint tint)
{
    switch (tint) {
    case RQ7Tint::Green:
        return QColor(0x2e, 0x9e, 0x44);
    case RQ7Tint::Red:
        return QColor(0xd0, 0x31, 0x2d);
    case RQ7Tint::Orange:
        return QColor(0xe0, 0x7b, 0x00);
    case RQ7Tint::Yellow:
        return QColor(0xd6, 0xa8, 0x00);
    case RQ7Tint::Secondary:
    case RQ7Tint::Accent:
        break;
    }
    return std::nullopt;
}

} // namespace

QString styleColour(RQ7Tint tint)
{
    // Green becomes "#2e9e44", while the palette(...) forms below leave the colour for the style
    // sheet to resolve.
    if (const auto fixed = fixedColour(tint))
        return fixed->name();
    return tint == RQ7Tint::Accent ? QStringLiteral("palette(highlight)") : QStringLiteral("palette(placeholder-text)");
}

QColor tintColour(RQ7Tint tint, const QPalette &palette)
{
    if (const auto fixed = fixedColour(tint))
        return *fixed;
    // Resolved against the palette passed in, so ask again after the palette changes.
    return palette.color(tint == RQ7Tint::Accent ? QPalette::Highlight : QPalette::PlaceholderText);
}

QPixmap tintedSymbol(const QString &symbol, int side, const QColor &colour, qreal devicePixelRatio)
{
    return SystemImage::tinted(SystemImage::icon(symbol), side, colour, devicePixelRatio);
}

} // namespace quil
