/*
 * Paints a small close button by hand from two states, the pointer being over it and the button
 * being down. The enter and leave handlers keep the hover flag and ask for a repaint, and
 * paintEvent() picks the colours from it.
 */
#include "Common/CloseXButton.h"

#include "Common/PaintedCloseX.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace quil {

CloseXButton::CloseXButton(const QString &help, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("closeX"));
    setToolTip(help);
    setAccessibleName(help);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kSize, kSize);
}

QSize CloseXButton::sizeHint() const
{
    return {kSize, kSize};
}

void CloseXButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void CloseXButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void CloseXButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hover: 0.16 while down, 0.08 under the pointer, otherwise 0, which skips
    // the circle altogether.
    const double circleOpacity = isDown() ? 0.16 : m_hovering ? 0.08 : 0.0;
    if (circleOpacity > 0) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(circleOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
    }
    const QColor mark = m_hovering ? QColor(0xff, 0x3b, 0x30) : palette().color(QPalette::PlaceholderText);
    // A 12-point glyph: its strokes span about 8 pixels around the centre.
    PaintedCloseX::paint(painter, QRectF(rect()).center(), 4.0, 1.8, mark);
}

} // namespace quil
