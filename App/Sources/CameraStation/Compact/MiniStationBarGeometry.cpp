/*
 * Lays out the mini station bar along one axis, across it or down it. In either arrangement it
 * takes the edge insets and the picture area from the bar, and the controls column gets what is
 * left. The areas are placed end to end from one running offset, so they meet without gaps, and
 * swapping the picture's end only reverses their order.
 */
#include "CameraStation/Compact/MiniStationBarGeometry.h"

#include <algorithm>

namespace quil {

MiniStationBarGeometry MiniStationBarGeometry::sideBySide(QSizeF bar, qreal thumbnailWidth, bool pictureOnRight)
{
    const qreal width = bar.width();
    const qreal height = bar.height();
    // 6 on the picture's side, 14 on the other.
    const qreal leading = pictureOnRight ? 14 : 6;
    const qreal trailing = pictureOnRight ? 6 : 14;
    // The picture area is 5 wider than the thumbnail, and that 5 comes out of the column.
    const qreal area = std::max(0.0, thumbnailWidth + 5);
    MiniStationBarGeometry geometry;
    geometry.fontSize = std::min(18.0, std::max(11.0, 0.24 * height));
    // With a bar 300 wide and a thumbnail of 100, room is 180 while the column gets 300 - 20 - 105
    // = 175; with the picture on the left, the column starts at 6 + 105 = 111.
    geometry.room = width - thumbnailWidth - 12 - 8;
    geometry.meterHeight = std::max(8.0, 0.12 * height);
    geometry.verticalMargin = std::max(10.0, 0.12 * height);
    const qreal columnWidth = std::max(0.0, width - leading - trailing - area);
    if (pictureOnRight) {
        geometry.otherEnd = QRectF(leading, 0, 0, height);
        geometry.column = QRectF(leading, 0, columnWidth, height);
        geometry.pictureArea = QRectF(leading + columnWidth, 0, area, height);
    } else {
        geometry.pictureArea = QRectF(leading, 0, area, height);
        geometry.column = QRectF(leading + area, 0, columnWidth, height);
        geometry.otherEnd = QRectF(leading + area + columnWidth, 0, 0, height);
    }
    return geometry;
}

MiniStationBarGeometry MiniStationBarGeometry::stacked(QSizeF bar, qreal thumbnailHeight, bool pictureAtBottom)
{
    const qreal width = bar.width();
    const qreal height = bar.height();
    const qreal top = pictureAtBottom ? 0 : 6;
    const qreal bottom = pictureAtBottom ? 6 : 0;
    const qreal area = std::max(0.0, thumbnailHeight);
    MiniStationBarGeometry geometry;
    geometry.fontSize = 17.28;
    geometry.room = kUnlimitedRoom;
    geometry.meterHeight = 8;
    geometry.verticalMargin = 8;
    geometry.horizontalMargin = 12;
    // A bar too short for the picture leaves a column of height zero, not a negative one.
    const qreal columnHeight = std::max(0.0, height - top - bottom - area);
    if (pictureAtBottom) {
        geometry.otherEnd = QRectF(0, top, width, 0);
        geometry.column = QRectF(0, top, width, columnHeight);
        geometry.pictureArea = QRectF(0, top + columnHeight, width, area);
    } else {
        geometry.pictureArea = QRectF(0, top, width, area);
        geometry.column = QRectF(0, top + area, width, columnHeight);
        geometry.otherEnd = QRectF(0, top + area + columnHeight, width, 0);
    }
    return geometry;
}

} // namespace quil
