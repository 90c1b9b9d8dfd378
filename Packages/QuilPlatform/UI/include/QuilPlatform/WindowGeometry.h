#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quil {

// The window chrome's geometry rules as pure functions, in Qt's screen
// coordinates (origin at the top left, y down): the frame of a window is its
// content plus the decorations the window manager draws around it. Rules
// first written for a bottom-left origin ("keep the top edge", "clamp into the
// visible frame") are stated here once, top-left based. Any thread.
class WindowGeometry {
public:
    // Whether content of this size needs no growth to reach `minimum`.
    static bool isUsable(QSize content, QSize minimum);

    // The frame a window gets when its content grows to at least `grownTo`
    // (each side on its own), keeping the content's left and top edges, then
    // clamped into `visible`.
    static QRect grownFrame(const QRect &content, const QMargins &decorations, QSize grownTo, const QRect &visible);

    // What the window manager draws around `content` to make `frame`, side by side.
    static QMargins decorations(const QRect &frame, const QRect &content);

    // `frame` made no larger than `visible` and moved into it, as little as possible.
    static QRect clampedFrame(const QRect &frame, const QRect &visible);

    // A rectangle of `size` centred on `centre`.
    static QRect centredOn(QPoint centre, QSize size);

    // Where a popover of `size` opens for a control at `anchor`: centred 4
    // points below it, moved sideways into `visible`, and above the control
    // when there is no room below.
    static QRect popoverFrame(const QRect &anchor, QSize size, const QRect &visible);

    // Whether a press at `point` may drag the window by its title row: inside
    // `titleRow` and farther than `margin` from every control in it.
    static bool isInDragStrip(QPoint point, const QRect &titleRow, const QList<QRect> &controls, int margin = 6);
};

} // namespace quil
