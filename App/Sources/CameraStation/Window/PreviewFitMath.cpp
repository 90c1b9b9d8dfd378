/*
 * Works out whether and how the preview window is refitted, without keeping any state between
 * calls. step() picks the kind of fit, and the matching function turns the slot's error against
 * the wanted ratio into a new frame that keeps x and y. An empty result means the window is
 * already close enough, which lets repeated fits settle. The other functions answer for drag
 * floors, the grip and animation length.
 */
#include "CameraStation/Window/PreviewFitMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quil {

PreviewFitMath::Step PreviewFitMath::step(const FitState &s)
{
    const bool windowSteady = s.hasWindow && !s.inLiveResize && !s.fullScreen;
    // The stacked mini rule works even while ordinary fitting is skipped (mini).
    if (s.hasHeightRule && s.isActive && !s.isAnimating && windowSteady)
        return Step::ruleHeight;
    if (!s.isActive || s.skipsFit || s.isAnimating || !windowSteady)
        return Step::none;
    // Written as a negation so that a NaN ratio is refused too; fitHeight() divides by the ratio
    // and relies on this.
    if (s.slot.width() <= 0 || s.slot.height() <= 0 || !(s.ratio > 0))
        return Step::none;
    return s.fitsWidthToHeight ? Step::width : Step::height;
}

int PreviewFitMath::rounded(double points)
{
    return int(std::lround(points));
}

int PreviewFitMath::stackedMiniHeight(int width, double ratio)
{
    // A 332 wide window at 16:9 has a picture 320 wide and 180 high, which gives 258. The lower
    // bounds keep a tiny width or a zero ratio from producing a negative or infinite height.
    return rounded(std::max(width - 12.0, 10.0) / std::max(ratio, 0.1) + 6 + 72);
}

namespace {

int clampedHeight(int height, int minimumHeight, std::optional<int> visibleHeight)
{
    // The screen limit is applied second, so it wins over a minimum taller than the visible area.
    height = std::max(height, minimumHeight);
    if (visibleHeight)
        height = std::min(height, *visibleHeight);
    return height;
}

} // namespace

std::optional<QRect> PreviewFitMath::fitHeight(QSize slot, double ratio, const QRect &frame, int minimumHeight,
                                               std::optional<int> visibleHeight)
{
    // A 640 by 400 slot at 16:9 wants a height of 360, so d is -40 and a 900 high frame shrinks to
    // 860.
    const int d = rounded(slot.width() / ratio) - slot.height();
    if (std::abs(d) < 2)
        return std::nullopt;
    const int target = clampedHeight(frame.height() + d, minimumHeight, visibleHeight);
    if (std::abs(target - frame.height()) < 1)
        return std::nullopt;
    return QRect(frame.x(), frame.y(), frame.width(), target);
}

std::optional<QRect> PreviewFitMath::applyHeight(int height, const QRect &frame, int minimumHeight,
                                                 std::optional<int> visibleHeight)
{
    const int target = clampedHeight(height, minimumHeight, visibleHeight);
    if (std::abs(target - frame.height()) < 2)
        return std::nullopt;
    return QRect(frame.x(), frame.y(), frame.width(), target);
}

std::optional<QRect> PreviewFitMath::fitWidth(QSize slot, double ratio, const QRect &frame, int minimumWidth,
                                              std::optional<int> visibleRight)
{
    // A 200 by 100 slot at 16:9 gives dw = -22. A 220 wide frame would then become 198, but the
    // floor below holds it at 270.
    const int dw = rounded(slot.height() * ratio) - slot.width();
    if (std::abs(dw) < 2)
        return std::nullopt;
    const int wanted = frame.width() + dw;
    int target = std::max(wanted, std::max(kCompactMinimumWidth, minimumWidth));
    if (visibleRight)
        target = std::min(target, *visibleRight - frame.x());
    int height = frame.height();
    // The floor made the window wider than the picture: let the picture grow into it.
    if (target - wanted > 1 && ratio > 0) {
        // Continuing that example, 270 / ratio rounds to 152, so the height grows by 52.
        const int dh = rounded(target / ratio) - slot.height();
        if (std::abs(dh) >= 1)
            height += dh;
    }
    if (std::abs(target - frame.width()) < 1 && std::abs(height - frame.height()) < 1)
        return std::nullopt;
    return QRect(frame.x(), frame.y(), target, height);
}

bool PreviewFitMath::slotReportNeedsFit(std::optional<QSize> fittedWindowSize, QSize windowSize, double oldRatio,
                                        double newRatio)
{
    if (!fittedWindowSize)
        return true;
    const bool sameSize = std::abs(windowSize.width() - fittedWindowSize->width()) < 1
        && std::abs(windowSize.height() - fittedWindowSize->height()) < 1;
    return !sameSize || std::abs(newRatio - oldRatio) > 0.001;
}

QSize PreviewFitMath::dragMinimum(QSize savedMinimum, bool unlocked, StationSizeClass sizeClass)
{
    if (unlocked)
        return savedMinimum;
    // Width and height are raised separately: a saved 500 by 300 becomes 500 by 516 in the full
    // class.
    return savedMinimum.expandedTo(sizeClass == StationSizeClass::full ? kFullDragMinimum : kSmallDragMinimum);
}

bool PreviewFitMath::gripShown(const GripState &s)
{
    if (!s.windowUsable)
        return false;
    // During a drag only the unlock counts, so releasing Ctrl or leaving the frame does not hide
    // the grip.
    if (s.inLiveResize)
        return s.dragUnlocked;
    return s.ctrlHeld && !s.metaHeld && s.pointerInFrame;
}

std::chrono::milliseconds PreviewFitMath::resizeAnimationTime(const QRect &from, const QRect &to)
{
    const int moved = std::max({std::abs(to.left() - from.left()), std::abs(to.top() - from.top()),
                                std::abs(to.x() + to.width() - from.x() - from.width()),
                                std::abs(to.y() + to.height() - from.y() - from.height())});
    return std::chrono::milliseconds(moved * 200 / 150);
}

} // namespace quil
