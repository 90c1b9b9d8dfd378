/*
 * Draws a round button whose cross reddens under the pointer and runs a callback when clicked.
 * Pointer events set the hover state, which restarts a fade; each step of the fade stores a
 * redness and asks for a repaint that uses it.
 */
#include "CameraStation/Window/CompactCloseButton.h"

#include "Common/PaintedCloseX.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quil {

CompactCloseButton::CompactCloseButton(double size, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("compactCloseButton"));
    setToolTip(QStringLiteral("Close Window, Quit…"));
    setAccessibleName(QStringLiteral("Close Window, Quit…"));
    setFixedSize(sizeHint());
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    m_fade->setDuration(kHoverFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_redness = value.toDouble();
        update();
    });
    // An empty action is allowed: the click then does nothing here.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QSize CompactCloseButton::sizeHint() const
{
    const int side = qRound(m_size);
    return {side, side};
}

void CompactCloseButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_fade->stop();
    // The fade starts from the redness reached so far, so turning round midway shows no jump:
    // leaving at 0.6 fades from 0.6 to 0.
    m_fade->setStartValue(m_redness);
    m_fade->setEndValue(hovering ? 1.0 : 0.0);
    m_fade->start();
}

void CompactCloseButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void CompactCloseButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

// Limits clicks to the circle. At size 20 the point (1, 1) is (-9, -9) from the centre, and 162
// exceeds 100, so the corner takes no click.
bool CompactCloseButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const double radius = m_size / 2;
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void CompactCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.55)));
    painter.drawEllipse(QRectF(rect()));
    // The cross is half the button's size, drawn bold.
    const double arm = m_size / 4;
    // At size 20 the values passed are about 3.57 and 2; below size 15 the floor of 1.5 holds.
    PaintedCloseX::paint(painter, QRectF(rect()).center(), arm / 1.4, std::max(1.5, m_size / 10),
                         PaintedCloseX::whiteToRed(m_redness));
}

} // namespace quil
