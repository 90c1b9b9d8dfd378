#pragma once

#include "Common/ViewfinderPosition.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quil {

// How an operator's drag on the Video Status panel's corner or edges becomes a
// new panel frame and a drawing scale of the card, as pure functions in Qt's
// screen coordinates (top-left origin). The scale ("prefStatusPanelScale") is
// always used within 0.55 to 1.5 of the card's natural size. Any thread.
class VideoStatusPanelResize {
public:
    VideoStatusPanelResize() = delete;

    static constexpr qreal kMinimumScale = 0.55;
    static constexpr qreal kMaximumScale = 1.5;
    // Changes smaller than this are no change at all.
    static constexpr qreal kScaleStep = 0.002;
    // The status card's natural size before it has been measured.
    static constexpr QSizeF kDefaultStatusBase{280, 150};
    // The panel's own smallest size when its view gives none.
    static constexpr QSizeF kWindowMinimumSize{120, 60};

    enum class Edge { corner, right, bottom };

    // The edge a Ctrl-click at `point` (the panel's own coordinates) grabs: the
    // bottom-right corner within 14 points, else the right or bottom edge within 4.
    static std::optional<Edge> edgeAt(QPointF point, QSizeF panelSize);
    // Whether `point` (the panel's own coordinates) lies on one of the named
    // controls, each grown by 4 points on every side.
    template<typename Frames>
    static bool isOverControl(QPointF point, const Frames &controlFrames)
    {
        for (const QRectF &frame : controlFrames) {
            if (frame.adjusted(-kControlMargin, -kControlMargin, kControlMargin, kControlMargin).contains(point))
                return true;
        }
        return false;
    }
    static constexpr qreal kControlMargin = 4;

    // The stored scale as used: within 0.55 to 1.5 (anything not above 0.55 counts as 0.55).
    static qreal effectiveScale(qreal stored);
    // The scale as a whole percentage: 55 to 150.
    static int percentage(qreal stored);
    static bool isActualSize(qreal stored);
    // The disabled menu line "Size: N%"; none at actual size.
    static std::optional<QString> sizeMenuTitle(qreal stored);
    // The new scale when `requested` differs from `stored` by at least one step; none otherwise.
    static std::optional<qreal> changedScale(qreal stored, qreal requested);

    // The smallest panel during a resize: the status card (the drag's base, else
    // its measured size, else its natural size) at the smallest scale, in whole points.
    static QSizeF liveMinimumSize(const std::optional<QSizeF> &dragBase, QSizeF statusBase);

    // One step of a resize by the window: the panel frame for the mouse at
    // `mouse`, the drag having started at `start` on `startFrame`; the top-left
    // corner never moves. The screen's visible area (when there is one) limits
    // the growth to the right and down.
    static QRectF resizedFrame(const QRectF &startFrame, QPointF start, QPointF mouse, Edge edge, QSizeF minimum,
                               const std::optional<QRectF> &visible);

    // The side a corner drag may turn the viewfinder to: above ↔ left, below ↔ right.
    static ViewfinderPosition turnPartner(ViewfinderPosition position);

    struct Viewfinder {
        bool shown = false;   // the setting
        bool slotOpen = false;
        bool tucked = true;
        ViewfinderPosition position = ViewfinderPosition::below; // the side the layout uses
        qreal aspect = 16.0 / 9.0;
    };
    struct DragStep {
        std::optional<ViewfinderPosition> turnedTo; // the viewfinder turns to its partner side
        qreal scale = 1;                            // before limiting to the scale bounds
    };
    // The scale a drag to `dragged` asks for, the card at scale 1 having its
    // status card of `base`: the smaller of the two proportions, so the card
    // never overflows the dragged size. A drag whose shape is clearly closer to
    // the card with the viewfinder on the partner side turns it there, unless
    // `mayTurn` is false (a turn was made less than 0.25 s ago).
    static DragStep dragStep(QSizeF dragged, QSizeF base, const Viewfinder &viewfinder, bool mayTurn);

    // The card's size with the viewfinder at `position`, for a status card of `statusSize`.
    static QSizeF cardSize(ViewfinderPosition position, bool slotOpen, QSizeF statusSize, qreal aspect);

    // The ease in and out of the scale animation, for t from 0 to 1.
    static qreal eased(qreal t);
};

} // namespace quil
