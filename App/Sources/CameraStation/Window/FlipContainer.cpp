#include "CameraStation/Window/FlipContainer.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QVariantAnimation>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace quil {

// Paints the two snapshots while the container turns; it covers the faces, so
// nothing underneath takes a click meanwhile.
class FlipContainer::TurnOverlay : public QWidget {
public:
    explicit TurnOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("flipTurnOverlay"));
        hide();
    }

    void begin(QPixmap leaving, QPixmap coming, bool towardBack)
    {
        m_leaving = std::move(leaving);
        m_coming = std::move(coming);
        m_towardBack = towardBack;
        m_progress = 0;
        setGeometry(parentWidget()->rect());
        show();
        raise();
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

    void end()
    {
        hide();
        m_leaving = {};
        m_coming = {};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Opening: the front turns to -90° and the back comes in from 90°; closing mirrors it.
        const double side = m_towardBack ? 1.0 : -1.0;
        paintFace(painter, m_leaving, -side * 90.0 * m_progress, 1.0 - m_progress);
        paintFace(painter, m_coming, side * 90.0 * (1.0 - m_progress), m_progress);
    }

private:
    void paintFace(QPainter &painter, const QPixmap &face, double degrees, double opacity)
    {
        if (face.isNull() || opacity <= 0)
            return;
        painter.save();
        painter.setOpacity(opacity);
        painter.setTransform(FlipContainer::flipTransform(QSizeF(size()), degrees));
        painter.drawPixmap(rect(), face);
        painter.restore();
    }

    QPixmap m_leaving;
    QPixmap m_coming;
    bool m_towardBack = true;
    double m_progress = 0;
};

FlipContainer::FlipContainer(QWidget *front, QWidget *parent)
    : QWidget(parent)
    , m_front(front)
    , m_stack(new QStackedLayout(this))
    , m_overlay(new TurnOverlay(this))
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("flipContainer"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(front);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(kDurationMs);
    m_turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { m_overlay->setProgress(value.toDouble()); });
    connect(m_turn, &QVariantAnimation::finished, this, &FlipContainer::settle);
}

void FlipContainer::setBack(QWidget *back)
{
    if (back == m_back)
        return;
    if (m_back) {
        m_stack->removeWidget(m_back);
        delete m_back.data();
    }
    m_back = back;
    if (back) {
        m_stack->addWidget(back);
        m_stack->setCurrentWidget(m_flipped && !isTurning() ? back : m_front);
    }
}

bool FlipContainer::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void FlipContainer::setFlipped(bool flipped, Animation animation)
{
    if (m_flipped == flipped)
        return;
    m_flipped = flipped;
    QWidget *coming = flipped ? m_back.data() : m_front;
    QWidget *leaving = flipped ? m_front : m_back.data();
    if (isTurning()) {
        // Turning back halfway: start again from the faces as they are.
        m_turn->stop();
        m_overlay->end();
    }
    const bool animate = animation == Animation::Animated && !ReduceMotion::shared().isOn() && isVisible() && coming
        && leaving && !size().isEmpty();
    if (!animate) {
        settle();
        return;
    }
    // The coming face is laid out at our size before its snapshot is taken.
    coming->setGeometry(rect());
    if (coming->layout())
        coming->layout()->activate();
    m_overlay->begin(leaving->grab(), coming->grab(), flipped);
    m_turn->start();
}

void FlipContainer::settle()
{
    m_overlay->end();
    QWidget *shown = m_flipped && m_back ? m_back.data() : m_front;
    m_stack->setCurrentWidget(shown);
    // The record view behind the settings is off: no clicks, no keys, no accessibility.
    m_front->setEnabled(shown == m_front);
    Q_EMIT turned(m_flipped);
}

QTransform FlipContainer::flipTransform(QSizeF size, double degrees)
{
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    const double distance = std::max({size.width(), size.height(), 1.0}) / kPerspective;
    // A turn about the y axis seen from `distance` in front of the plane: x
    // shrinks by the cosine and the far side recedes by the projective term.
    const double radians = qDegreesToRadians(degrees);
    const QTransform turn(std::cos(radians), 0, -std::sin(radians) / distance, 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx, cy);
}

} // namespace quil
