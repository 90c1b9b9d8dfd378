/*
 * Paints scissors followed by a dashed line, both in the placeholder text colour and faded by one
 * opacity value. Fixed margins place both parts, and only the line's length follows the widget's
 * width.
 */
#include "Shell/TearLine.h"

#include "Shell/SymbolView.h"

#include <QPainter>

namespace quil {

TearLine::TearLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tearLine"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kTopMargin + kSide);
}

void TearLine::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

QSize TearLine::sizeHint() const
{
    // The narrowest useful size: 2 × 10 + 9 + 4 = 33 wide, where the dashed line has no length
    // left, and 2 + 9 = 11 high.
    return {2 * kMargin + kSide + kSpacing, kTopMargin + kSide};
}

// For a width of 200 the line runs from x = 23 to x = 190 at y = 6.5.
QLineF TearLine::dashLine(int width)
{
    const qreal y = kTopMargin + kSide / 2.0;
    return {qreal(kMargin + kSide + kSpacing), y, qreal(width - kMargin), y};
}

void TearLine::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QPixmap scissors = SymbolView::tinted(QStringLiteral("scissors"), kSide, secondary, devicePixelRatioF());
    painter.drawPixmap(QRect(kMargin, kTopMargin, kSide, kSide), scissors);
    QColor ink = secondary;
    // This multiplies with the painter's opacity: at 0.5 the line has 0.35 of the colour's own
    // alpha, the scissors 0.5.
    ink.setAlphaF(ink.alphaF() * 0.7f);
    QPen pen(ink, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths; the pen is one point wide.
    pen.setDashPattern({kDash, kDash});
    pen.setDashOffset(0);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawLine(dashLine(width()));
}

} // namespace quil
