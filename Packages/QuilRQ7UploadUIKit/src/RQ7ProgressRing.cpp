/*
 * Draws a sent fraction as a ring: a faint full circle with a highlighted arc over it that grows
 * clockwise from the top. The static paint does the drawing for a given painter and bounds, and
 * the widget's paintEvent passes its own fraction to it. setFraction keeps the accessible
 * description in step with the picture.
 */
#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"

#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"

#include <QPainter>

#include <algorithm>

namespace quil {

RQ7ProgressRing::RQ7ProgressRing(double fraction, QWidget *parent)
    : QWidget(parent)
    , m_fraction(fraction)
{
    setAccessibleName(QStringLiteral("Sending"));
    setAccessibleDescription(accessibleValue(fraction));
}

void RQ7ProgressRing::setFraction(double fraction)
{
    if (m_fraction == fraction)
        return;
    m_fraction = fraction;
    setAccessibleDescription(accessibleValue(fraction));
    update();
}

void RQ7ProgressRing::paint(QPainter &painter, const QRectF &bounds, double fraction, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the outline, half its width on each side. With bounds of 20 by 16 and a
    // line width of 2, the side is 14 and the ring's outer edge just fills the 16.
    const double side = std::min(bounds.width(), bounds.height()) - kLineWidth;
    const QRectF circle(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor track = palette.color(QPalette::PlaceholderText);
    track.setAlphaF(0.3);
    painter.setPen(QPen(track, kLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    // The stored fraction may lie outside 0 to 1, so it is limited here. At 0 the arc is skipped,
    // which leaves the bare track.
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    if (clamped > 0) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), kLineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree counter-clockwise from three o'clock.
        painter.drawArc(circle, 90 * 16, -int(clamped * 360 * 16));
    }
    painter.restore();
}

QString RQ7ProgressRing::accessibleValue(double fraction)
{
    return QStringLiteral("%1 percent").arg(RQ7UploadItemRow::percent(fraction));
}

void RQ7ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_fraction, palette());
}

} // namespace quil
