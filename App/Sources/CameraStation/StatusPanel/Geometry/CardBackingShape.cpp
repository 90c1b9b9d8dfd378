/*
 * Computes the backing's rectangle by trimming the card towards the status card according to
 * `reveal`, then insetting it, and rounds the result into a path.
 */
#include "CameraStation/StatusPanel/Geometry/CardBackingShape.h"

#include <algorithm>

namespace quil {

QRectF CardBackingShape::rectIn(const QRectF &rect) const
{
    QRectF r = rect;
    if (statusSize.width() > 0 && statusSize.height() > 0) {
        // The hidden share of the surplus: width 400, status width 300 and `reveal` 0.25 give 75,
        // leaving 325. A card smaller than the status card is not trimmed.
        const qreal dx = std::max(0.0, r.width() - statusSize.width()) * (1 - reveal);
        const qreal dy = std::max(0.0, r.height() - statusSize.height()) * (1 - reveal);
        // Only the edge on the viewfinder's side moves; setLeft and setTop keep the opposite edge
        // in place.
        switch (position) {
        case ViewfinderPosition::left:
            r.setLeft(r.left() + dx);
            break;
        case ViewfinderPosition::right:
            r.setWidth(r.width() - dx);
            break;
        case ViewfinderPosition::above:
            r.setTop(r.top() + dy);
            break;
        case ViewfinderPosition::below:
            r.setHeight(r.height() - dy);
            break;
        }
    }
    r.adjust(insetAmount, insetAmount, -insetAmount, -insetAmount);
    // The null rectangle is what pathIn tests for, so an inset that uses up the area yields an
    // empty path.
    if (!(r.width() > 0 && r.height() > 0))
        return QRectF();
    return r;
}

qreal CardBackingShape::cornerRadius() const
{
    // The radius shrinks with the inset to keep the corners concentric: inset 4 gives 10, and 14
    // or more gives square corners.
    return std::max(0.0, kCornerRadius - insetAmount);
}

QPainterPath CardBackingShape::pathIn(const QRectF &rect) const
{
    QPainterPath path;
    const QRectF r = rectIn(rect);
    if (r.isNull())
        return path;
    path.addRoundedRect(r, cornerRadius(), cornerRadius());
    return path;
}

CardBackingShape CardBackingShape::inset(qreal amount) const
{
    CardBackingShape shape = *this;
    shape.insetAmount += amount;
    return shape;
}

} // namespace quil
