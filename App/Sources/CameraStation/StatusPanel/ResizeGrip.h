#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>

class QPainter;

namespace quil {

// The two short diagonal strokes at the Video Status card's bottom-right
// corner that show it can be resized while Ctrl is held over it. Drawn by its
// host; main thread for painting, the lines themselves any thread.
class ResizeGrip {
public:
    ResizeGrip() = delete;

    static constexpr qreal kSize = 8;
    static constexpr qreal kPadding = 3;

    // The strokes in a canvas of `size` (origin top-left).
    static QList<QLineF> lines(QSizeF size);
    // Strokes the grip into `rect` with a 1-point line of `color` at 60 %.
    static void paint(QPainter &painter, const QRectF &rect, QColor color);
};

} // namespace quil
