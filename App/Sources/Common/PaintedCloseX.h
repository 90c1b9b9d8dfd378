#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace quil {

// The ✕ every close button of the application draws: two round-capped strokes
// crossing at `centre`, each `halfSpan` from it along both axes. The buttons
// differ only in the disc behind it, the size and the colour. Main thread.
class PaintedCloseX {
public:
    static void paint(QPainter &painter, QPointF centre, qreal halfSpan, qreal lineWidth, const QColor &color);
    // The cross of the dark buttons: white, turning red as `redness` goes from 0 to 1.
    static QColor whiteToRed(qreal redness);
};

} // namespace quil
