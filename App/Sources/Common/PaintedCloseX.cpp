/*
 * Draws the cross and computes its colour; neither function keeps any state.
 */
#include "Common/PaintedCloseX.h"

#include <QPainter>
#include <QPen>

namespace quil {

void PaintedCloseX::paint(QPainter &painter, QPointF centre, qreal halfSpan, qreal lineWidth, const QColor &color)
{
    // Paired with restore() below, so the caller's pen, brush and render hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // With halfSpan 5 each stroke spans 10 by 10; the round caps add half of lineWidth beyond each
    // end.
    painter.drawLine(centre + QPointF(-halfSpan, -halfSpan), centre + QPointF(halfSpan, halfSpan));
    painter.drawLine(centre + QPointF(halfSpan, -halfSpan), centre + QPointF(-halfSpan, halfSpan));
    painter.restore();
}

QColor PaintedCloseX::whiteToRed(qreal redness)
{
    // Clamped to keep the channels in range: 0.25 gives (1, 0.75, 0.75), and 1.5 gives plain red.
    const qreal amount = qBound<qreal>(0, redness, 1);
    // From white (1, 1, 1) to red (1, 0, 0): only green and blue fall.
    return QColor::fromRgbF(1.0f, float(1 - amount), float(1 - amount));
}

} // namespace quil
