#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPalette;

namespace quil {

// The few colours the upload sections speak in.
enum class RQ7Tint { Secondary, Green, Red, Orange, Yellow, Accent };

// A style-sheet colour: the palette's secondary text or accent, or a fixed colour.
QString styleColour(RQ7Tint tint);
// The same colour for painting, the palette's taken from `palette`.
QColor tintColour(RQ7Tint tint, const QPalette &palette);
// A symbol drawn in `colour`, `side` points square at `devicePixelRatio`; a
// null pixmap for an unknown symbol. Style sheets colour text only, never a
// pixmap, so a symbol takes its colour here.
QPixmap tintedSymbol(const QString &symbol, int side, const QColor &colour, qreal devicePixelRatio);

} // namespace quil
