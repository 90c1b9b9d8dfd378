#include "QuilUIKit/LegibleSurface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quil {

LegibleSurface::LegibleSurface(QWidget *content, LegibleSurfaceShape shape, double padding, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_shape(shape)
    , m_padding(padding)
{
    setObjectName(QStringLiteral("legibleSurface"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    const int p = qRound(padding);
    layout->setContentsMargins(p, p, p, p);
    layout->addWidget(content);
}

double LegibleSurface::cornerRadius() const
{
    return m_shape.kind == LegibleSurfaceShape::Kind::Capsule ? std::min(width(), height()) / 2.0
                                                             : m_shape.cornerRadius;
}

void LegibleSurface::paintEvent(QPaintEvent *)
{
    // The platform has no shared blur material for widgets; a light veil of the
    // window colour with a hairline edge serves as the ultra-thin material.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlphaF(float(kOpacity));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.08f);
    const double r = cornerRadius();
    painter.setBrush(veil);
    painter.setPen(QPen(edge, 0.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), r, r);
}

} // namespace quil
