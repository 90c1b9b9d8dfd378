/*
 * Paints the fog from a time value instead of stored blob positions: each repaint works out where
 * the blobs stand at that time. While drifting, a timer asks for repaints and the time is the wall
 * clock; otherwise it is the moment kept when drifting stopped. Presence and scale apply to the
 * whole drawing, caption included.
 */
#include "CameraStation/Compact/FogLayer.h"

#include <QDateTime>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quil {

namespace {

struct Blob {
    qreal opacity;
    qreal size;  // of the larger side of the fog
    qreal speed; // turns per second, roughly
    qreal phaseX;
    qreal phaseY;
};

constexpr std::array<Blob, FogLayer::kBlobs> kBlobTable{{
    {0.55, 0.75, 0.11, 0, 0},
    {0.40, 0.90, 0.08, 2.1, 2.73},
    {0.45, 0.60, 0.14, 4.2, 5.46},
}};

// Seconds of the original's reference date, 2001-01-01 UTC, after the Unix epoch.
constexpr qint64 kReferenceDateMSecs = 978307200000;

} // namespace

FogLayer::FogLayer(std::optional<QString> caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(std::move(caption))
{
    setObjectName(QStringLiteral("fogLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_drift.setInterval(1000 / 30);
    connect(&m_drift, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_stillAt = seconds();
}

void FogLayer::setDrifting(bool drifting)
{
    if (m_drifting == drifting)
        return;
    m_drifting = drifting;
    // Keeps the present moment so the blobs stop where they stand; paintEvent reads it until
    // drifting returns.
    if (!drifting)
        m_stillAt = seconds();
    updateDrift();
    update();
}

void FogLayer::setPresence(qreal presence)
{
    m_presence = std::clamp(presence, 0.0, 1.0);
    update();
}

void FogLayer::setScaling(bool scaling)
{
    m_scaling = scaling;
    update();
}

qreal FogLayer::scale() const
{
    // Linear in presence: 1 gives 1, 0.5 gives 1.09 and 0 gives 1.18.
    return m_scaling ? 1 + (kLeaveScale - 1) * (1 - m_presence) : 1;
}

bool FogLayer::captionFits(QSizeF size)
{
    return size.height() >= 70 && size.width() >= 140;
}

qreal FogLayer::captionPointSize(qreal height)
{
    // Six percent of the height, held between 11 and 15: a height of 200 gives 12, while 150 would
    // give 9 and is raised to 11.
    return std::min(15.0, std::max(11.0, 0.06 * height));
}

QPointF FogLayer::blobOffset(int index, qreal t, QSizeF size)
{
    const Blob &blob = kBlobTable.at(std::size_t(index));
    constexpr qreal turn = 2 * std::numbers::pi;
    // The factors 1/3 and 0.25 give the two directions different periods: at speed 0.11 about 27 s
    // across and 36 s down. The swing reaches at most 0.28 of the width and 0.24 of the height
    // from the centre.
    return QPointF(std::sin(turn * blob.speed * t / 3 + blob.phaseX) * size.width() * 0.28,
                   std::cos(turn * blob.speed * t * 0.25 + blob.phaseY) * size.height() * 0.24);
}

qreal FogLayer::seconds() const
{
    return qreal(QDateTime::currentMSecsSinceEpoch() - kReferenceDateMSecs) / 1000;
}

void FogLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateDrift();
}

void FogLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateDrift();
}

void FogLayer::updateDrift()
{
    // Showing, hiding and switching the drift all end here, so a hidden or still fog costs no
    // timer ticks.
    if (m_drifting && isVisible())
        m_drift.start();
    else
        m_drift.stop();
}

void FogLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_presence);
    const QSizeF area = size();
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the fog swell about its middle, not its
    // top-left corner.
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    // A thin frosted layer, then grey 0.62 at 0.55.
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.18));
    painter.fillRect(rect(), QColor::fromRgbF(0.62, 0.62, 0.62, 0.55));
    const qreal t = m_drifting ? seconds() : m_stillAt;
    const qreal larger = std::max(area.width(), area.height());
    for (int i = 0; i < kBlobs; ++i) {
        const Blob &blob = kBlobTable[std::size_t(i)];
        const qreal diameter = blob.size * larger;
        // A blurred circle: full strength inside, fading over the blur radius.
        const qreal blur = 0.22 * diameter;
        const qreal outer = diameter / 2 + blur;
        const QPointF at = centre + blobOffset(i, t, area);
        QRadialGradient gradient(at, outer);
        // With a larger side of 400 the first blob has diameter 300, blur 66 and outer radius 216,
        // so it keeps full strength up to 84 / 216, about 0.39 of the radius, then fades to
        // nothing.
        const qreal solid = std::max(0.0, (diameter / 2 - blur) / outer);
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, blob.opacity));
        gradient.setColorAt(solid, QColor::fromRgbF(1, 1, 1, blob.opacity));
        gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(at, outer, outer);
    }
    if (showsCaption()) {
        QFont font = painter.font();
        font.setPointSizeF(captionPointSize(area.height()));
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        const QRectF box = rect();
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.25));
        painter.drawText(box.translated(0, 1), Qt::AlignCenter, *m_caption);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85));
        painter.drawText(box, Qt::AlignCenter, *m_caption);
    }
}

} // namespace quil
