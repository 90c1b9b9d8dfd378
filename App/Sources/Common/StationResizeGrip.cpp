/*
 * Draws the corner mark and runs its fade. setShown chooses a target opacity of 1 or 0 and either
 * sets it at once or lets m_fade walk towards it; both ways end in setOpacity, which stores the
 * value and asks for the repaint that paintEvent answers.
 */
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
    m_fade.setDuration(kFadeMs);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setOpacity(value.toReal()); });
}

void StationResizeGrip::setShown(bool shown, Transition transition)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    const qreal target = shown ? 1 : 0;
    // Stopped first, or a fade still running would go on overwriting an opacity set at once.
    m_fade.stop();
    if (transition == Transition::Immediate || !isVisible()) {
        setOpacity(target);
        return;
    }
    // From the present opacity, so a turn halfway through a fade does not jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(target);
    m_fade.start();
}

void StationResizeGrip::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void StationResizeGrip::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    const double w = width();
    const double h = height();
    QPainterPath path;
    // At 11 pixels the short stroke runs from (6.05, 11) to (11, 6.05).
    path.moveTo(0.55 * w, h);
    path.lineTo(w, 0.55 * h);
    path.moveTo(0.15 * w, h);
    path.lineTo(w, 0.15 * h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.strokePath(path, QPen(QColor(0, 0, 0, int(0.5 * 255)), 3));
    painter.strokePath(path, QPen(QColor(255, 255, 255, int(0.9 * 255)), 1.2));
}

} // namespace quil
