#pragma once

#include "Common/ViewfinderPosition.h"

#include <QRectF>
#include <QSizeF>

namespace quil {

// Which parts of the Video Status card's backing show: the status card's
// rounded extent, always, and the extension around the viewfinder at
// `extensionOpacity`. The extension overlaps the status card by 14 points so
// that the seam has no rounded notch. A plain value; any thread.
struct CardBackingMask {
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kSeamOverlap = 14;

    ViewfinderPosition position = ViewfinderPosition::below;
    QSizeF statusSize;
    qreal extensionOpacity = 1;

    struct Rects {
        QRectF status;    // drawn rounded
        QRectF extension; // drawn plain at `extensionOpacity`; empty for none
        bool operator==(const Rects &) const = default;
    };
    // The two rectangles in a space of `size` (origin top-left).
    Rects rectsIn(QSizeF size) const;

    bool operator==(const CardBackingMask &) const = default;
};

} // namespace quil
