#include "Common/StationResizeGrip.h"

#include <QPainter>
#include <QPainterPath>

namespace quil {

StationResizeGrip::StationResizeGrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stationResizeGrip"));
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
}

void StationResizeGrip::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    QPainterPath path;
    path.moveTo(0.55 * w, h);
    path.lineTo(w, 0.55 * h);
    path.moveTo(0.15 * w, h);
    path.lineTo(w, 0.15 * h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, QPen(QColor(0, 0, 0, int(0.5 * 255)), 3));
    painter.strokePath(path, QPen(QColor(255, 255, 255, int(0.9 * 255)), 1.2));
}

} // namespace quil
