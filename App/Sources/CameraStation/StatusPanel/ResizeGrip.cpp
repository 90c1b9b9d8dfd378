/*
 * Draws two parallel diagonals across the bottom-right part of a rectangle, scaled to its size.
 */
#include "CameraStation/StatusPanel/ResizeGrip.h"

#include <QPainter>
#include <QPen>

namespace quil {

QList<QLineF> ResizeGrip::lines(QSizeF size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // In an 8 × 8 canvas they run from (4.4, 8) to (8, 4.4) and from (1.2, 8) to (8, 1.2).
    return {QLineF(0.55 * w, h, w, 0.55 * h), QLineF(0.15 * w, h, w, 0.15 * h)};
}

void ResizeGrip::paint(QPainter &painter, const QRectF &rect, QColor color)
{
    color.setAlphaF(color.alphaF() * 0.6f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.translate(rect.topLeft());
    for (const QLineF &line : lines(rect.size()))
        painter.drawLine(line);
    painter.restore();
}

} // namespace quil
