#pragma once

#include "Common/ViewfinderPosition.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quil {

// Where the viewfinder and the status card lie in the Video Status panel's card
// (top-left origin, y down): the viewfinder touches the status card on one side
// and keeps `inset` to the card's edge on the three others; its long side is the
// matching side of the status card less twice the inset. A plain value; any thread.
struct ViewfinderGeometry {
    static constexpr qreal kInset = 8;

    QRectF slot;
    QPointF statusOrigin;
    QSizeF statusSize;
    QSizeF cardSize;

    // The card for a status card of `statusSize` with the viewfinder at
    // `position` (when `isShown`) for a picture of `aspect` (width over height).
    static ViewfinderGeometry forCard(ViewfinderPosition position, bool isShown, QSizeF statusSize, qreal aspect,
                                      qreal inset = kInset);

    // The status card's rectangle in the card.
    QRectF statusFrame() const { return QRectF(statusOrigin, statusSize); }

    bool operator==(const ViewfinderGeometry &) const = default;
};

} // namespace quil
