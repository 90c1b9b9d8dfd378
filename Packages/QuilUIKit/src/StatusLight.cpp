/*
 * Draws a round light with symbol, ring, count badge and alert bubble, and decides when a
 * requested state becomes visible. setState() records the wish in m_state, and apply() turns it
 * into m_shown, holding Ready back while a minimum busy time runs; colours, ring and pulse follow
 * m_shown. The style is looked up through the parent chain at each use, so it is never cached. The
 * frame timer only asks for repaints, and paintEvent() derives ring angle and pulse from the
 * clock. Nothing is applied before the first show event, and hiding drops the hold and stops the
 * timer.
 */
#include "QuilUIKit/StatusLight.h"

#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/SystemImage.h>

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quil {

namespace {

// Dynamic property under which setStyleBelow() stores a style on a container and style() finds it
// again.
const char *const kStyleProperty = "quilStatusLightStyle";

// Wall-clock time rather than time since creation, so all lights turn and pulse in the same phase.
double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

StatusLight::StatusLight(const QString &systemImage, State state, double diameter, QWidget *parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_state(state)
    , m_diameter(diameter)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_fade.setDuration(200);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_alertShow.setDuration(350);
    m_alertShow.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_alertShow, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // finished comes only when the animation reaches its end, not on stop(), so an interrupted
    // exit leaves m_leavingAlert for setAlert() to settle.
    connect(&m_alertShow, &QVariantAnimation::finished, this, [this] {
        m_leavingAlert.reset();
        update();
    });
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, [this] { updateMotion(); });
}

StatusLight::~StatusLight() = default;

// A property set on the container does not notify its descendants, so each light below is
// refreshed by hand. findChildren() leaves out the container, which is added when it is a light
// itself. updateGeometry() is needed because the badge position affects the size hint.
void StatusLight::setStyleBelow(QWidget *container, const StatusLightStyle &style)
{
    container->setProperty(kStyleProperty, QVariant::fromValue(style));
    QList<StatusLight *> lights = container->findChildren<StatusLight *>();
    if (auto *self = qobject_cast<StatusLight *>(container))
        lights.append(self);
    for (StatusLight *light : lights) {
        light->updateGeometry();
        light->updateMotion();
        light->update();
    }
}

// Starts at the light itself and walks upwards, so the nearest style wins over one set further
// out.
StatusLightStyle StatusLight::style() const
{
    for (const QWidget *widget = this; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(kStyleProperty);
        if (value.isValid())
            return value.value<StatusLightStyle>();
    }
    return StatusLightStyle::standard();
}

void StatusLight::setSystemImage(const QString &name)
{
    if (m_systemImage == name)
        return;
    m_systemImage = name;
    update();
}

// Before the first show the state is only recorded, and showEvent() applies it. m_appeared is not
// reset on hiding, so later changes are applied to a hidden light as well.
void StatusLight::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_appeared)
        apply(state);
}

void StatusLight::setDiameter(double diameter)
{
    if (m_diameter == diameter)
        return;
    m_diameter = diameter;
    updateGeometry();
    update();
}

void StatusLight::setFill(std::optional<QColor> fill)
{
    m_fill = fill;
    update();
}

void StatusLight::setBadge(std::optional<qint64> count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

void StatusLight::setReadyTint(std::optional<QColor> tint)
{
    if (m_readyTint == tint)
        return;
    // The old colour must be read before the tint changes, since startColorFade() compares it with
    // the new one. In states other than Ready the two are equal and no fade starts.
    const QColor before = this->tint();
    m_readyTint = tint;
    startColorFade(before);
}

// Animates only when the bubble appears or disappears. Going from 3 to 5 just repaints; going from
// 3 to none shrinks the bubble while m_leavingAlert keeps the 3 to draw. Counts below 1 are the
// same as none.
void StatusLight::setAlert(std::optional<qint64> count)
{
    if (m_alert == count)
        return;
    const bool was = m_alert && *m_alert >= 1;
    const bool will = count && *count >= 1;
    const std::optional<qint64> before = m_alert;
    m_alert = count;
    if (was != will && isVisible() && !reduceMotion()) {
        // The bubble comes and goes by scale and opacity, about its centre.
        const double from = m_alertShow.state() == QAbstractAnimation::Running ? alertPresence() : (was ? 1.0 : 0.0);
        m_alertShow.stop();
        m_leavingAlert = will ? std::nullopt : before;
        m_alertShow.setStartValue(from);
        m_alertShow.setEndValue(will ? 1.0 : 0.0);
        m_alertShow.start();
    }
    update();
}

double StatusLight::alertPresence() const
{
    if (m_alertShow.state() == QAbstractAnimation::Running)
        return m_alertShow.currentValue().toDouble();
    return m_alert && *m_alert >= 1 ? 1.0 : 0.0;
}

// Say the style's minimum is 0.5 s and Busy arrives at 0. Ready at 0.2 s is only stored in
// m_latest, and holdBusy() shows it at 0.5 s. Problem or Attention at 0.2 s cancels the hold and
// shows at once.
void StatusLight::apply(State state)
{
    m_latest = state;
    switch (state) {
    case State::Busy: {
        // Busy after a held-back Ready starts the full hold again.
        stopHold();
        setShown(State::Busy);
        // Seconds become nanoseconds, 0.5 giving 500000000; a negative minimum counts as zero.
        const std::chrono::nanoseconds hold(qRound64(std::max(0.0, style().minimumBusyDisplay) * 1e9));
        // Set before the start, so that a hold which finishes at once can clear it again.
        m_holding = true;
        m_hold.start([this, hold](CancelToken token) { return holdBusy(hold, std::move(token)); });
        break;
    }
    case State::Ready:
        // Busy stays up until its hold ends; the hold then shows the latest wish.
        if (m_holding)
            return;
        setShown(State::Ready);
        break;
    case State::Problem:
    case State::Attention:
        stopHold();
        setShown(state);
        break;
    }
}

// The parameters are taken by value because they must outlive the suspension.
QCoro::Task<> StatusLight::holdBusy(std::chrono::nanoseconds hold, CancelToken token)
{
    co_await m_clock->sleep(hold, token);
    // A cancelled hold must not touch anything: m_holding may already belong to a newer hold, and
    // clearing it would end that one early.
    if (token.isCancelled())
        co_return;
    m_holding = false;
    setShown(m_latest);
}

// Does not show a Ready that was waiting. Callers either set a state right afterwards or, on
// hiding, leave it to the next show event.
void StatusLight::stopHold()
{
    m_hold.cancel();
    m_holding = false;
}

// The old colour is taken before m_shown changes, and the signal goes out last, so listeners see
// the new state. Setting the state already shown does nothing, not even updateMotion().
void StatusLight::setShown(State shown)
{
    if (m_shown == shown)
        return;
    const QColor before = tint();
    m_shown = shown;
    startColorFade(before);
    updateMotion();
    Q_EMIT shownChanged(m_shown);
}

// Call it after the new state or tint is in place, with the colour from before. If the style,
// reduced motion, an equal colour or a hidden widget rules the fade out, the next paint uses the
// new colour directly.
void StatusLight::startColorFade(const QColor &from)
{
    m_fade.stop();
    if (style().colorFade && !reduceMotion() && from != tint() && isVisible()) {
        m_fadeFrom = from;
        m_fade.start();
    }
    update();
}

bool StatusLight::reduceMotion() const
{
    return ReduceMotion::shared().isOn();
}

QColor StatusLight::tintFor(State state) const
{
    const StatusLightStyle s = style();
    switch (state) {
    case State::Ready:
        return m_readyTint.value_or(s.readyColor);
    case State::Busy:
        return s.busyColor;
    case State::Problem:
        return s.problemColor;
    case State::Attention:
        return s.attentionColor;
    }
    return s.readyColor;
}

QColor StatusLight::tint() const
{
    return tintFor(m_shown);
}

// Used for the number below the disc only; the badge bubble takes the fading tint instead.
QColor StatusLight::countColor() const
{
    const StatusLightStyle s = style();
    if (m_shown == State::Busy && s.busyCountColor)
        return *s.busyCountColor;
    return tint();
}

bool StatusLight::isRingShown() const
{
    return m_shown == State::Busy && style().busyRing;
}

// With reduced motion the ring is still drawn but stands still.
bool StatusLight::isRingTurning() const
{
    return isRingShown() && !reduceMotion();
}

bool StatusLight::isPulsing() const
{
    return m_shown == State::Problem && style().problemThrob && !reduceMotion();
}

// Has to run after any change to the shown state, style, parent, visibility or reduced motion,
// since the timer does not check them itself. Starting a running timer replaces its interval, so
// going from pulse to ring needs no stop.
void StatusLight::updateMotion()
{
    // The ring turns every frame; the pulse needs at most 30 updates a second.
    const bool ring = isRingTurning() && isVisible();
    const bool pulse = isPulsing() && isVisible();
    if (ring)
        m_frames.start(16);
    else if (pulse)
        m_frames.start(33);
    else
        m_frames.stop();
    update();
}

// One cycle takes 1.25 s. The quarter-turn offset starts it at the low point: at 0 s x is 0,
// giving scale 0.93 and opacity 0.62; at 0.625 s x is 1, giving 1.06 and 1.0.
StatusLight::Pulse StatusLight::problemPulse(double seconds)
{
    const double phase = 2 * M_PI * (std::fmod(seconds, 1.25) / 1.25) - M_PI / 2;
    const double x = (std::sin(phase) + 1) * 0.5;
    return {0.93 + 0.13 * x, 0.62 + 0.38 * x};
}

// 0.55 s into a turn gives 180 degrees. fmod() comes first, so the result stays below 360 however
// large the clock value is.
double StatusLight::ringDegrees(double seconds)
{
    return 360.0 * (std::fmod(seconds, 1.1) / 1.1);
}

// 99 is written out and 100 becomes "99+", the text sizeHint() reserves room for.
QString StatusLight::bubbleText(qint64 count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// Sizes scale from a disc of 38, where the font has 11 points. A disc of 20 would give about 5.8,
// so the floor of 7.5 applies.
QFont StatusLight::bubbleFont() const
{
    QFont f = font();
    f.setPointSizeF(std::max(11 * m_diameter / 38, 7.5));
    f.setWeight(QFont::Black);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Kept between 8 and 13 points: a disc of 10 gives 8, of 20 gives 9, of 38 gives 13.
QFont StatusLight::belowFont() const
{
    QFont f = font();
    f.setPointSizeF(std::min(std::max(0.45 * m_diameter, 8.0), 13.0));
    f.setWeight(QFont::DemiBold);
    return f;
}

// A disc of 38 gets 10; one of 10 gets the minimum of 6, just enough for the ring's outer edge at
// 5.5.
double StatusLight::margin() const
{
    // Room for the ring (4 points out, 3 wide), the shadow and a bubble pushed past the corner.
    return std::max(6.0, 7 * m_diameter / 38 + 3);
}

QSize StatusLight::sizeHint() const
{
    const double m = margin();
    double height = m_diameter + 2 * m;
    if (style().badgePosition == StatusLightBadgePosition::Below) {
        const double s = belowFont().pointSizeF();
        height += s + 4.5 + QFontMetricsF(belowFont()).height() / 2;
    }
    const int width = int(std::ceil(m_diameter + 2 * m + QFontMetricsF(bubbleFont()).horizontalAdvance(QStringLiteral("99+")) / 2));
    return {width, int(std::ceil(height))};
}

// Centred across the width but pinned to the top margin, so spare height falls below, where the
// count may stand. In a widget that is too narrow the disc keeps its left margin.
QRectF StatusLight::discRect() const
{
    const double m = margin();
    return {std::max(m, (width() - m_diameter) / 2), m, m_diameter, m_diameter};
}

// The right edge is fixed just past the disc, so longer text grows to the left. For a disc of 38
// the overhang is 7, the padding 5 a side and the smallest side 18. Alerts stay at the top even
// when the style puts the badge at the bottom, which keeps the two in separate corners.
QRectF StatusLight::bubbleRect(qint64 count, bool alert) const
{
    const double d = m_diameter;
    const QFontMetricsF metrics(bubbleFont());
    const QRectF text = metrics.boundingRect(bubbleText(count));
    const double pad = std::max(5 * d / 38, 2.5);
    const double minimum = std::max(18 * d / 38, 11.0);
    const double w = std::max(text.width() + 2 * pad, minimum);
    const double h = std::max(metrics.height(), minimum);
    const QRectF disc = discRect();
    const double shift = 7 * d / 38;
    const bool bottom = !alert && style().badgePosition == StatusLightBadgePosition::BottomTrailing;
    const double right = disc.right() + shift;
    const double top = bottom ? disc.bottom() + shift - h : disc.top() - shift;
    return {right - w, top, w, h};
}

// An empty rectangle means there is no bubble to draw, and paintEvent() relies on that before it
// reads m_badge.
QRectF StatusLight::badgeRect() const
{
    if (!m_badge || *m_badge < 1)
        return {};
    const StatusLightBadgePosition position = style().badgePosition;
    if (position == StatusLightBadgePosition::Hidden || position == StatusLightBadgePosition::Below)
        return {};
    return bubbleRect(*m_badge, false);
}

QRectF StatusLight::alertRect() const
{
    if (!m_alert || *m_alert < 1)
        return {};
    return bubbleRect(*m_alert, true);
}

// Unlike the bubble, this number is not capped at 99 and follows the locale's digit grouping.
QString StatusLight::countBelowText() const
{
    if (!m_badge || *m_badge < 1 || style().badgePosition != StatusLightBadgePosition::Below)
        return {};
    return QLocale().toString(*m_badge);
}

QRectF StatusLight::countBelowRect() const
{
    const QString text = countBelowText();
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(belowFont());
    const double s = belowFont().pointSizeF();
    // From the disc's centre down to the text's centre; the ring needs a wider gap than the bare
    // disc.
    const double down = s / 2 + m_diameter / 2 + (style().busyRing ? 3.5 : 1);
    const QPointF centre = discRect().center() + QPointF(0, down);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

void StatusLight::paintBubble(QPainter &painter, const QRectF &rect, const QString &text, const QColor &fill,
                              const QColor &textColor) const
{
    const double radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, qRound(0.35 * 255)), 0.5));
    // Inset by half the pen's width, so the outline stays inside the bubble.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    painter.setFont(bubbleFont());
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void StatusLight::paintEvent(QPaintEvent *)
{
    const StatusLightStyle s = style();
    QColor tintColor = tint();
    if (m_fade.state() == QAbstractAnimation::Running) {
        const double t = m_fade.currentValue().toDouble();
        tintColor = QColor::fromRgbF(float(m_fadeFrom.redF() + (tintColor.redF() - m_fadeFrom.redF()) * t),
                                     float(m_fadeFrom.greenF() + (tintColor.greenF() - m_fadeFrom.greenF()) * t),
                                     float(m_fadeFrom.blueF() + (tintColor.blueF() - m_fadeFrom.blueF()) * t),
                                     float(m_fadeFrom.alphaF() + (tintColor.alphaF() - m_fadeFrom.alphaF()) * t));
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = discRect();
    const double d = m_diameter;
    const double now = nowSeconds();

    // The pulse applies to shadow, disc, symbol and ring. Badge, count and alert are drawn after
    // the matching restore and keep their size and opacity.
    painter.save();
    const Pulse pulse = isPulsing() ? problemPulse(now) : Pulse{};
    painter.translate(disc.center());
    painter.scale(pulse.scale, pulse.scale);
    painter.translate(-disc.center());
    painter.setOpacity(pulse.opacity);

    if (s.shadow) {
        // A soft shadow one point down: rings of falling opacity out to the radius of 3.
        painter.setPen(Qt::NoPen);
        for (int i = 3; i >= 1; --i) {
            // Each ellipse has alpha 32 of 255. They overlap, so the band nearest the disc is
            // covered three times and the outermost only once.
            painter.setBrush(QColor(0, 0, 0, qRound(0.5 * 255 / 4)));
            painter.drawEllipse(disc.translated(0, 1).adjusted(-i, -i, i, i));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.value_or(s.fill));
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tintColor, 1.5));
    painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));

    const QIcon icon = SystemImage::icon(m_systemImage).isNull() ? QIcon::fromTheme(m_systemImage)
                                                                 : SystemImage::icon(m_systemImage);
    if (!icon.isNull()) {
        const double side = 0.42 * d;
        const QRectF symbol(disc.center().x() - side / 2, disc.center().y() - side / 2, side, side);
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = icon.pixmap(QSize(qCeil(side), qCeil(side)), ratio);
        QPainter tinter(&pixmap);
        // SourceIn keeps the symbol's alpha and replaces its colour, so any icon takes on the
        // tint.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(pixmap.rect(), tintColor);
        // The painter must let go of the pixmap before it is drawn.
        tinter.end();
        painter.drawPixmap(symbol, pixmap, pixmap.rect());
    }

    if (isRingShown()) {
        // A 3-wide pen centred 4 outside the disc covers 2.5 to 5.5 beyond its edge.
        const QRectF ring = disc.adjusted(-4, -4, 4, 4);
        QPen pen(tintColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        // Still, the arc starts at the top; turning, it goes round once every 1.1 s.
        const double degrees = isRingTurning() ? ringDegrees(now) : -90;
        painter.save();
        painter.translate(ring.center());
        painter.rotate(degrees);
        painter.translate(-ring.center());
        // Qt angles run counter-clockwise from three o'clock; the arc runs clockwise for 30 %.
        painter.drawArc(ring, 0, -int(0.3 * 360 * 16));
        painter.restore();
    }
    painter.restore();

    if (const QRectF badge = badgeRect(); !badge.isEmpty())
        paintBubble(painter, badge, bubbleText(*m_badge), tintColor, s.badgeText);
    if (const QRectF below = countBelowRect(); !below.isEmpty()) {
        painter.setFont(belowFont());
        painter.setPen(countColor());
        painter.drawText(below, Qt::AlignCenter, countBelowText());
    }
    // While the bubble shrinks away m_alert no longer holds a count, so the departing one is
    // drawn.
    const std::optional<qint64> alertCount = m_leavingAlert ? m_leavingAlert : m_alert;
    if (alertCount && *alertCount >= 1) {
        const QRectF alert = bubbleRect(*alertCount, true);
        const double presence = alertPresence();
        painter.save();
        painter.translate(alert.center());
        // A scale of zero would make the transform impossible to invert, so it stops just above.
        painter.scale(std::max(presence, 0.00001), std::max(presence, 0.00001));
        painter.translate(-alert.center());
        painter.setOpacity(presence);
        paintBubble(painter, alert, bubbleText(*alertCount), s.problemColor, Qt::white);
        painter.restore();
    }
}

void StatusLight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_appeared = true;
    apply(m_state);
    // Needed although setShown() calls it too: if the shown state has not changed, setShown()
    // returns early and the timer stopped by hideEvent() would stay off.
    updateMotion();
}

void StatusLight::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A light that goes away drops its pending hold; it starts afresh when shown again.
    stopHold();
    m_frames.stop();
}

void StatusLight::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can bring a different inherited style, which may switch the ring or pulse on or
    // off.
    if (event->type() == QEvent::ParentChange) {
        updateMotion();
        update();
    }
}

} // namespace quil
