/*
 * Splits the card's area into the status card's rectangle and the extension on the viewfinder's
 * side, which reaches back under the status card by the seam overlap.
 */
#include "CameraStation/StatusPanel/Geometry/CardBackingMask.h"

#include <algorithm>

namespace quil {

CardBackingMask::Rects CardBackingMask::rectsIn(QSizeF size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    Rects whole{QRectF(0, 0, w, h), QRectF()};
    // Without a usable status size the whole card counts as status and there is no extension.
    if (!(statusSize.width() > 0 && statusSize.height() > 0))
        return whole;
    const qreal sw = std::min(w, statusSize.width());
    const qreal sh = std::min(h, statusSize.height());
    switch (position) {
    case ViewfinderPosition::below:
        // A remainder of half a point or less counts as no extension. With h 300 and sh 100, the
        // status takes 0 to 100 and the extension 86 to 300.
        if (h - sh > 0.5) {
            const qreal e = std::max(0.0, sh - kSeamOverlap);
            return {QRectF(0, 0, w, sh), QRectF(0, e, w, h - e)};
        }
        break;
    case ViewfinderPosition::left:
        if (w - sw > 0.5) {
            // The status card sits at the far edge here: with w 400 and sw 300 it starts at 100,
            // and the extension runs from 0 to 114.
            const qreal l = w - sw;
            return {QRectF(l, 0, sw, h), QRectF(0, 0, std::min(w, l + kSeamOverlap), h)};
        }
        break;
    case ViewfinderPosition::right:
        if (w - sw > 0.5) {
            const qreal e = std::max(0.0, sw - kSeamOverlap);
            return {QRectF(0, 0, sw, h), QRectF(e, 0, w - e, h)};
        }
        break;
    case ViewfinderPosition::above:
        if (h - sh > 0.5) {
            const qreal t = h - sh;
            return {QRectF(0, t, w, sh), QRectF(0, 0, w, std::min(h, t + kSeamOverlap))};
        }
        break;
    }
    return whole;
}

} // namespace quil
