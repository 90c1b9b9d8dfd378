/*
 * Turns pointer positions and requested scales into limits, frames and drawing scales for a
 * resize, keeping no state between calls. edgeAt picks the grabbed edge, resizedFrame gives the
 * panel frame for each mouse position, and dragStep translates a dragged size into a scale and
 * possibly a new viewfinder side. The scale from dragStep is not yet limited; effectiveScale
 * brings a scale into its bounds.
 */
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelResize.h"

#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

// A product like 280 × 0.55 lands a hair above the whole number it means.
qreal ceilWhole(qreal value)
{
    return std::ceil(value - 1e-9);
}

} // namespace

qreal VideoStatusPanelResize::effectiveScale(qreal stored)
{
    // Written as a negation so that a NaN also ends at the minimum.
    if (!(stored > kMinimumScale))
        return kMinimumScale;
    return std::min(kMaximumScale, stored);
}

int VideoStatusPanelResize::percentage(qreal stored)
{
    return int(std::round(effectiveScale(stored) * 100));
}

bool VideoStatusPanelResize::isActualSize(qreal stored)
{
    return stored > kMinimumScale && std::abs(std::min(kMaximumScale, stored) - 1) < 0.005;
}

std::optional<QString> VideoStatusPanelResize::sizeMenuTitle(qreal stored)
{
    if (isActualSize(stored))
        return std::nullopt;
    return QStringLiteral("Size: %1%").arg(percentage(stored));
}

std::optional<qreal> VideoStatusPanelResize::changedScale(qreal stored, qreal requested)
{
    // Both sides are limited before comparing, so with 1.5 stored a request for 1.8 changes
    // nothing.
    const qreal next = effectiveScale(requested);
    if (std::abs(next - effectiveScale(stored)) < kScaleStep)
        return std::nullopt;
    return next;
}

QSizeF VideoStatusPanelResize::liveMinimumSize(const std::optional<QSizeF> &dragBase, QSizeF statusBase)
{
    // A drag base is taken as it is; only a measured width of zero or less falls back to 280 ×
    // 150, which gives 154 × 83.
    const QSizeF base = dragBase ? *dragBase : (statusBase.width() > 0 ? statusBase : kDefaultStatusBase);
    return QSizeF(ceilWhole(base.width() * kMinimumScale), ceilWhole(base.height() * kMinimumScale));
}

std::optional<VideoStatusPanelResize::Edge> VideoStatusPanelResize::edgeAt(QPointF point, QSizeF panelSize)
{
    constexpr qreal cornerReach = 14;
    constexpr qreal edgeReach = 4;
    const qreal rightEdge = panelSize.width();
    const qreal bottomEdge = panelSize.height();
    // The corner goes first because it overlaps both edge strips. In a 300 × 200 panel, (290, 190)
    // is the corner, (297, 100) the right edge and (290, 100) nothing.
    if (point.x() >= rightEdge - cornerReach && point.y() >= bottomEdge - cornerReach)
        return Edge::corner;
    if (point.x() >= rightEdge - edgeReach)
        return Edge::right;
    if (point.y() >= bottomEdge - edgeReach)
        return Edge::bottom;
    return std::nullopt;
}

QRectF VideoStatusPanelResize::resizedFrame(const QRectF &startFrame, QPointF start, QPointF mouse, Edge edge,
                                            QSizeF minimum, const std::optional<QRectF> &visible)
{
    // Dragging right makes the panel wider, dragging down taller.
    qreal width = edge == Edge::bottom ? startFrame.width() : startFrame.width() + (mouse.x() - start.x());
    qreal height = edge == Edge::right ? startFrame.height() : startFrame.height() + (mouse.y() - start.y());
    width = std::max(width, minimum.width());
    height = std::max(height, minimum.height());
    // The minimum wins over the screen's limit. From left 1000 on a screen ending at 1440, a width
    // of 480 becomes 440.
    if (visible) {
        width = std::min(width, std::max(minimum.width(), visible->right() - startFrame.left()));
        height = std::min(height, std::max(minimum.height(), visible->bottom() - startFrame.top()));
    }
    return QRectF(startFrame.topLeft(), QSizeF(std::round(width), std::round(height)));
}

ViewfinderPosition VideoStatusPanelResize::turnPartner(ViewfinderPosition position)
{
    switch (position) {
    case ViewfinderPosition::above:
        return ViewfinderPosition::left;
    case ViewfinderPosition::left:
        return ViewfinderPosition::above;
    case ViewfinderPosition::below:
        return ViewfinderPosition::right;
    case ViewfinderPosition::right:
        break;
    }
    return ViewfinderPosition::below;
}

QSizeF VideoStatusPanelResize::cardSize(ViewfinderPosition position, bool slotOpen, QSizeF statusSize, qreal aspect)
{
    return ViewfinderGeometry::forCard(position, slotOpen, statusSize, aspect).cardSize;
}

VideoStatusPanelResize::DragStep VideoStatusPanelResize::dragStep(QSizeF dragged, QSizeF base,
                                                                  const Viewfinder &viewfinder, bool mayTurn)
{
    DragStep step;
    ViewfinderPosition position = viewfinder.position;
    const QSizeF minimum = liveMinimumSize(base, base);
    // At the minimum size the proportions come from the limit and not from the hand, so no turn is
    // considered there.
    if (viewfinder.shown && viewfinder.slotOpen && !viewfinder.tucked && dragged.width() > minimum.width() + 1 &&
        dragged.height() > minimum.height() + 1) {
        const ViewfinderPosition partner = turnPartner(position);
        // Logarithms put twice as wide and half as wide equally far from square. With a 280 × 150
        // base at 16:9, a drag to 300 × 300 is 1.25 from the right-side card (526 × 150) and 0.09
        // from the one below (280 × 307), so it turns; the 0.15 margin prevents flipping between
        // near-equal shapes.
        const qreal shape = std::log(dragged.width() / dragged.height());
        const auto distance = [&](ViewfinderPosition side) {
            const QSizeF card = cardSize(side, viewfinder.slotOpen, base, viewfinder.aspect);
            return std::abs(shape - std::log(card.width() / std::max(1.0, card.height())));
        };
        if (distance(position) > distance(partner) + 0.15 && mayTurn) {
            step.turnedTo = partner;
            position = partner;
        }
    }
    // Taken after a possible turn, so the scale fits the new side's card. With the slot closed, a
    // 280 × 150 card dragged to 420 × 180 gives 1.5 and 1.2, hence 1.2.
    const QSizeF card = cardSize(position, viewfinder.slotOpen, base, viewfinder.aspect);
    const qreal u = card.width() > 1 ? dragged.width() / card.width() : dragged.width();
    const qreal v = card.height() > 1 ? dragged.height() / card.height() : dragged.height();
    step.scale = std::min(u, v);
    return step;
}

qreal VideoStatusPanelResize::eased(qreal t)
{
    // Two parabolas meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
}

} // namespace quil
