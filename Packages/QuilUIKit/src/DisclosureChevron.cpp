/*
 * Strokes an open arrow of two lines, turned about the centre of its box. Painter changes are
 * undone at the end, so callers can go on drawing.
 */
#include "DisclosureChevron.h"

#include <QPainter>
#include <QPainterPath>

namespace quil {

void DisclosureChevron::paint(QPainter &painter, const QRectF &box, double degrees, const QColor &color,
                              double lineWidth)
{
    // A 12 by 20 box gives s = 6, an arrow 3.6 wide and 7.2 high.
    const double s = std::min(box.width(), box.height()) * 0.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.rotate(degrees);
    QPainterPath path;
    path.moveTo(-s * 0.3, -s * 0.6);
    path.lineTo(s * 0.3, 0);
    path.lineTo(-s * 0.3, s * 0.6);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace quil
