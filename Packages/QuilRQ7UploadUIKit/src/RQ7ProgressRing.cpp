#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quil {

RQ7ProgressRing::RQ7ProgressRing(int diameter, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
}

void RQ7ProgressRing::setFraction(double fraction)
{
    const double held = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (held == m_fraction)
        return;
    m_fraction = held;
    update();
}

void RQ7ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = std::max(1.5, width() / 7.0);
    const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QColor track = palette().color(QPalette::Text);
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, line));
    painter.drawEllipse(ring);
    if (m_fraction <= 0)
        return;
    QPen arc(palette().color(QPalette::Highlight), line);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(ring, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
}

} // namespace quil
