#pragma once

#include "CameraStation/StationSizeClass.h"

#include <QRect>
#include <QSize>

#include <chrono>
#include <optional>

namespace quil {

// The preview window fitter's rules as pure functions over plain values, in
// Qt's screen coordinates (top-left origin, y down), so "the top edge kept"
// means the frame's y stays and only its height changes. Sizes are window
// frame sizes (content plus decorations) unless named otherwise. Any thread.
class PreviewFitMath {
public:
    static constexpr double kDefaultRatio = 16.0 / 9.0;
    // The narrowest window the compact width fit leaves.
    static constexpr int kCompactMinimumWidth = 270;
    // The drag floor of a full window while Ctrl is not held: where a full
    // window stops being full.
    static constexpr QSize kFullDragMinimum{460, 516};
    // The drag floor of a compact or mini window: where it becomes full.
    static constexpr QSize kSmallDragMinimum{480, 536};

    // Which fit runs now, from the fitter's switches and the window's state.
    enum class Step { none, ruleHeight, width, height };
    struct FitState {
        bool isActive = false;
        bool skipsFit = false;
        bool isAnimating = false;
        bool fitsWidthToHeight = false;
        bool hasHeightRule = false;
        bool hasWindow = false;
        bool inLiveResize = false;
        bool fullScreen = false;
        QSize slot;
        double ratio = kDefaultRatio;
    };
    static Step step(const FitState &state);

    // The nearest whole point, halves away from zero.
    static int rounded(double points);

    // The stacked mini layout's window height for a window `width` wide.
    static int stackedMiniHeight(int width, double ratio);

    // The frame the height fit animates to, or none when the slot already has
    // the picture's proportions (within 2 points) or the clamped height
    // differs from the current one by less than 1 point. `visibleHeight` is
    // the height of the screen's visible area; none without a screen.
    static std::optional<QRect> fitHeight(QSize slot, double ratio, const QRect &frame, int minimumHeight,
                                          std::optional<int> visibleHeight);
    // The frame for a given height (the stacked mini rule), clamped like the
    // fit; none when it differs from the current height by less than 2 points.
    static std::optional<QRect> applyHeight(int height, const QRect &frame, int minimumHeight,
                                            std::optional<int> visibleHeight);
    // The compact width fit: widens (or narrows) to the right, at least
    // kCompactMinimumWidth and the window's minimum, no farther than the
    // visible area's right edge (`visibleRight`, one past the last column);
    // when the floor forced it wider than the picture needs, the height grows
    // to match. None when nothing changes.
    static std::optional<QRect> fitWidth(QSize slot, double ratio, const QRect &frame, int minimumWidth,
                                         std::optional<int> visibleRight);

    // Whether a new slot report needs a fit: always without a fitted size;
    // otherwise when the window moved off the fitted size by a point or more
    // or the ratio changed by more than 0.001.
    static bool slotReportNeedsFit(std::optional<QSize> fittedWindowSize, QSize windowSize, double oldRatio,
                                   double newRatio);

    // The minimum frame size to apply during a drag: the saved one, raised to
    // the size class's floor until Ctrl unlocked the drag.
    static QSize dragMinimum(QSize savedMinimum, bool unlocked, StationSizeClass sizeClass);

    // Whether the resize grip shows.
    struct GripState {
        bool windowUsable = false; // exists, visible, not minimised, not full screen, application not hidden
        bool inLiveResize = false;
        bool dragUnlocked = false;
        bool ctrlHeld = false;     // the resize modifier
        bool metaHeld = false;     // holding it as well hides the grip
        bool pointerInFrame = false;
    };
    static bool gripShown(const GripState &state);

    // How long an animated frame change takes: 0.2 s per 150 points of the
    // largest edge movement.
    static std::chrono::milliseconds resizeAnimationTime(const QRect &from, const QRect &to);
};

} // namespace quil
