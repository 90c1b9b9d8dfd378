#pragma once

#include "Common/ViewfinderPosition.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace quil {

// The rounded backing behind the Video Status card. At `reveal` 1 it covers
// the whole card; at 0 only the status card's extent, so animating `reveal`
// grows or shrinks the backing towards the viewfinder. Insetting adds to
// `insetAmount`. A plain value; any thread.
struct CardBackingShape {
    static constexpr qreal kCornerRadius = 14;

    ViewfinderPosition position = ViewfinderPosition::below;
    QSizeF statusSize;
    qreal reveal = 1;
    qreal insetAmount = 0;

    // The rectangle the backing takes of `rect` (before rounding); empty when nothing is left.
    QRectF rectIn(const QRectF &rect) const;
    qreal cornerRadius() const;
    // The backing's outline in `rect`: a rounded rectangle, or an empty path.
    QPainterPath pathIn(const QRectF &rect) const;
    CardBackingShape inset(qreal amount) const;

    bool operator==(const CardBackingShape &) const = default;
};

} // namespace quil
