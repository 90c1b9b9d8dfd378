/*
 * Lays out the card by adding room for the viewfinder on one side of a status card whose size
 * stays as given. The slot and the status origin share the card's coordinates, and only left and
 * above move the status card off the origin.
 */
#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"

#include <algorithm>
#include <cmath>

namespace quil {

ViewfinderGeometry ViewfinderGeometry::forCard(ViewfinderPosition position, bool isShown, QSizeF statusSize,
                                               qreal aspect, qreal inset)
{
    const qreal width = statusSize.width();
    const qreal height = statusSize.height();
    ViewfinderGeometry geometry;
    geometry.statusSize = statusSize;
    geometry.cardSize = statusSize;
    // An aspect of zero, below zero or NaN counts as not shown, which also keeps the division
    // below away from zero; the card is then the status card alone.
    if (!isShown || !(aspect > 0)) {
        geometry.slot = QRectF(width / 2, 0, 0, 0);
        return geometry;
    }
    switch (position) {
    case ViewfinderPosition::left:
    case ViewfinderPosition::right: {
        // For 280 × 150 at 16:9 the slot is 238 × 134 and the card 526 × 150, the same for left
        // and right.
        const qreal slotHeight = std::max(0.0, height - 2 * inset);
        const qreal slotWidth = std::round(aspect * slotHeight);
        if (position == ViewfinderPosition::left) {
            geometry.slot = QRectF(inset, inset, slotWidth, slotHeight);
            geometry.statusOrigin = QPointF(inset + slotWidth, 0);
        } else {
            geometry.slot = QRectF(width, inset, slotWidth, slotHeight);
        }
        geometry.cardSize = QSizeF(width + inset + slotWidth, height);
        break;
    }
    case ViewfinderPosition::above:
    case ViewfinderPosition::below: {
        const qreal slotWidth = std::max(0.0, width - 2 * inset);
        const qreal slotHeight = std::round(slotWidth / aspect);
        if (position == ViewfinderPosition::above) {
            geometry.slot = QRectF(inset, inset, slotWidth, slotHeight);
            geometry.statusOrigin = QPointF(0, inset + slotHeight);
        } else {
            geometry.slot = QRectF(inset, height, slotWidth, slotHeight);
        }
        geometry.cardSize = QSizeF(width, height + inset + slotHeight);
        break;
    }
    }
    return geometry;
}

} // namespace quil
