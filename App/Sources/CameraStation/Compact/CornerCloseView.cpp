/*
 * Draws a round close button whose cross fades between white and red, and runs a given action on a
 * click. A hover change in the shared state starts the colour animation; each of its steps stores
 * the redness and asks for a repaint, where the cross takes its colour from it. Painting and hit
 * testing both start from the same circle, so the dark glass is also the area that takes clicks.
 */
#include "CameraStation/Compact/CornerCloseView.h"

#include "Common/PaintedCloseX.h"

#include "CameraStation/Compact/CornerCloseButtonState.h"
#include "CameraStation/Compact/CornerCloseRules.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace quil {

CornerCloseView::CornerCloseView(CornerCloseButtonState &state, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_colour(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("cornerCloseView"));
    const QString help = QString::fromUtf8(kHelpText);
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(CornerCloseRules::kPanelSide, CornerCloseRules::kPanelSide);
    m_colour->setDuration(kColourChangeMs);
    m_colour->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_colour, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_redness = value.toDouble();
        update();
    });
    connect(&state, &CornerCloseButtonState::hoveringChanged, this, &CornerCloseView::followHovering);
    // The signal tells only of changes, so a view made while the pointer is already over the ✕
    // must start red.
    if (state.hovering())
        m_redness = 1;
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QRectF CornerCloseView::circle() const
{
    const double side = CornerCloseRules::kCircleSide;
    // Worked out in floating point: a side of 28 gives the centre 14 and a circle from 3 to 25,
    // where QRect's integer centre would give 13.
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

void CornerCloseView::followHovering(bool hovering)
{
    m_colour->stop();
    // Starts from the redness shown now, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump.
    m_colour->setStartValue(m_redness);
    m_colour->setEndValue(hovering ? 1.0 : 0.0);
    m_colour->start();
}

bool CornerCloseView::hitButton(const QPoint &pos) const
{
    QPainterPath round;
    round.addEllipse(circle());
    // A pixel's position names its top-left corner; the added half tests its middle.
    return round.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void CornerCloseView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF round = circle();
    painter.setPen(Qt::NoPen);
    // A soft shadow one point below, then the dark glass: a material grey under black at 0.55.
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.3)));
    painter.drawEllipse(round.translated(0, 1).adjusted(-1, -1, 1, 1));
    painter.setBrush(QColor(58, 58, 60, 235));
    painter.drawEllipse(round);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.55)));
    painter.drawEllipse(round);
    // Stroked inside the circle, so the border never widens it.
    const double line = 0.5;
    painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.35)), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(round.adjusted(line / 2, line / 2, -line / 2, -line / 2));

    // The cross as an 11-point bold glyph would draw it: about 8 points across.
    PaintedCloseX::paint(painter, round.center(), 4, 2, PaintedCloseX::whiteToRed(m_redness));
}

} // namespace quil
