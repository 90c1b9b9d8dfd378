#pragma once

#include <QRectF>
#include <QSizeF>

namespace quil {

// Where the parts of the mini station bar go in a bar of a given size: the free
// picture area at one end (the window draws the picture there), the controls
// column in the rest, and the column's sizes. Side by side the picture is at
// the left or right end; stacked at the top or bottom. Pure; any thread.
struct MiniStationBarGeometry {
    QRectF pictureArea;   // empty (zero width or height) at the end without the picture
    QRectF otherEnd;      // the zero-sized area at the other end
    QRectF column;        // the controls column, margins included
    qreal horizontalMargin = 0; // inside the column
    qreal verticalMargin = 0;
    qreal fontSize = 0;   // of the elapsed time; the ready line uses min(14, this)
    qreal room = 0;       // the width left for the controls; stacked: unlimited
    qreal meterHeight = 0;

    static constexpr qreal kUnlimitedRoom = 1e9;
    // Below this room the ready line gives way to a 1-point strip.
    static constexpr qreal kReadyLineRoom = 60;

    static MiniStationBarGeometry sideBySide(QSizeF bar, qreal thumbnailWidth, bool pictureOnRight);
    static MiniStationBarGeometry stacked(QSizeF bar, qreal thumbnailHeight, bool pictureAtBottom);

    bool showsReadyLine() const { return room >= kReadyLineRoom; }
};

} // namespace quil
