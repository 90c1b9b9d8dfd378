/*
 * Pure rectangle arithmetic for placing windows and popovers on a screen and for finding the
 * draggable part of a title row. Nothing here touches a window or keeps state; callers pass in the
 * visible area.
 */
#include "QuilPlatform/WindowGeometry.h"

#include <algorithm>

namespace quil {

bool WindowGeometry::isUsable(QSize content, QSize minimum)
{
    return content.width() >= minimum.width() && content.height() >= minimum.height();
}

QRect WindowGeometry::grownFrame(const QRect &content, const QMargins &decorations, QSize grownTo, const QRect &visible)
{
    // Each dimension grows separately and never shrinks: 300 by 500 grown to 400 by 400 gives 400
    // by 500.
    const QRect grownContent(content.topLeft(), content.size().expandedTo(grownTo));
    return clampedFrame(grownContent.marginsAdded(decorations), visible);
}

QMargins WindowGeometry::decorations(const QRect &frame, const QRect &content)
{
    // QRect's right() and bottom() are the last pixel inside, for both rectangles alike, so the
    // difference is the margin itself: 109 less 104 is 5.
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

QRect WindowGeometry::clampedFrame(const QRect &frame, const QRect &visible)
{
    // The size is cut first so that the position has room. With 1000 visible from 0, a frame at
    // 900 of width 300 moves to 700.
    const int width = std::min(visible.width(), frame.width());
    const int height = std::min(visible.height(), frame.height());
    // std::clamp would assert when a screen is smaller than nothing; min/max in this order cannot.
    const int x = std::min(std::max(frame.x(), visible.x()), visible.x() + visible.width() - width);
    const int y = std::min(std::max(frame.y(), visible.y()), visible.y() + visible.height() - height);
    return QRect(x, y, width, height);
}

QRect WindowGeometry::centredOn(QPoint centre, QSize size)
{
    return QRect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QRect WindowGeometry::popoverFrame(const QRect &anchor, QSize size, const QRect &visible)
{
    constexpr int kGap = 4;
    // center() rounds down, hence the + 1. An anchor over 100 to 119 has its centre at 109, so a
    // width of 60 starts at 80.
    QRect frame(QPoint(anchor.center().x() + 1 - size.width() / 2, anchor.bottom() + 1 + kGap), size);
    frame.moveLeft(std::clamp(frame.left(), visible.left(), std::max(visible.left(), visible.right() + 1 - frame.width())));
    // Too low to fit, the popover goes above the anchor with the same gap.
    if (frame.bottom() > visible.bottom())
        frame.moveBottom(anchor.top() - 1 - kGap);
    return frame;
}

bool WindowGeometry::isInDragStrip(QPoint point, const QRect &titleRow, const QList<QRect> &controls, int margin)
{
    if (!titleRow.contains(point))
        return false;
    // Grown controls keep a near miss on a button from starting a drag.
    const QMargins grow(margin, margin, margin, margin);
    return std::none_of(controls.begin(), controls.end(),
                        [&](const QRect &control) { return control.marginsAdded(grow).contains(point); });
}

} // namespace quil
