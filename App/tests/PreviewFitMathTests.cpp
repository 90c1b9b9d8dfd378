/*
 * Checks the arithmetic behind fitting a window to a camera picture without opening a window:
 * sizes, rectangles and flags go in as plain values, and the tables state what comes out. The slot
 * is the area the picture gets and the frame is the whole window; the change the slot needs is
 * applied to the frame. Where a fit returns an empty optional, the window stays as it is.
 */
#include "CameraStation/Window/PreviewFitMath.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

constexpr double k169 = 16.0 / 9.0;

TEST(PreviewFitMath, HeightFitGrowsOrShrinksTheBottomWithinMinimumAndScreen)
{
    // The picture wants slot width / ratio, here 640 / (16/9) = 360. The difference to the slot
    // height is added to the frame height: a slot of 300 gives +60, so 400 becomes 460. What the
    // window holds besides the slot thus keeps its height.
    struct Case {
        const char *what;
        QSize slot;
        QRect frame;
        int minimumHeight;
        std::optional<int> visibleHeight;
        std::optional<QRect> expected;
    };
    const QRect frame(100, 50, 640, 400);
    // Limits act on the resulting frame height, not on the slot. A slot of 500 asks for 360 - 500
    // = -140, so 400 would drop to 260, and a minimum of 380 stops it there; a visible height of
    // 430 cuts 460 down in the same way.
    const Case cases[] = {
        {"wants 360: grows by 60, top kept", {640, 300}, frame, 200, 1000, QRect(100, 50, 640, 460)},
        {"off by 1: nothing", {640, 359}, frame, 200, 1000, std::nullopt},
        {"off by 2: fitted", {640, 358}, frame, 200, 1000, QRect(100, 50, 640, 402)},
        {"too tall: shrinks", {640, 400}, frame, 200, 1000, QRect(100, 50, 640, 360)},
        {"never above the visible height", {640, 300}, frame, 200, 430, QRect(100, 50, 640, 430)},
        {"never below the minimum", {640, 500}, frame, 380, 1000, QRect(100, 50, 640, 380)},
        {"at the minimum already", {640, 500}, frame, 400, 1000, std::nullopt},
        {"at the visible height already", {640, 300}, frame, 200, 400, std::nullopt},
        {"no screen: no upper bound", {640, 300}, QRect(0, 0, 640, 5000), 200, std::nullopt, QRect(0, 0, 640, 5060)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PreviewFitMath::fitHeight(c.slot, k169, c.frame, c.minimumHeight, c.visibleHeight), c.expected);
    }
}

TEST(PreviewFitMath, CompactWidthFitWidensToTheRightWithinFloorAndScreenEdge)
{
    struct Case {
        const char *what;
        QSize slot;
        QRect frame;
        int minimumWidth;
        std::optional<int> visibleRight;
        std::optional<QRect> expected;
    };
    // The right limit is a coordinate, not a width: a frame starting at 1600 with the edge at 1920
    // has room for 320 of the 356 wanted. In the last case the floor is 320, whose picture is 320
    // / (16/9) = 180 high, 80 more than the slot, hence 130 + 80 = 210.
    const Case cases[] = {
        // 200 × 16/9 = 355.55… → 356.
        {"wants 356: widens by 56", {300, 200}, QRect(10, 20, 300, 230), 100, 1920, QRect(10, 20, 356, 230)},
        {"off by 1: nothing", {355, 200}, QRect(10, 20, 355, 230), 100, 1920, std::nullopt},
        {"too wide: narrows", {400, 200}, QRect(10, 20, 400, 230), 100, 1920, QRect(10, 20, 356, 230)},
        {"stops at the screen's right edge", {300, 200}, QRect(1600, 20, 300, 230), 100, 1920,
         QRect(1600, 20, 320, 230)},
        {"no screen: no limit", {300, 200}, QRect(5000, 20, 300, 230), 100, std::nullopt, QRect(5000, 20, 356, 230)},
        // 100 × 16/9 = 178 wanted, floor 270; the picture then wants 270 / (16/9) = 152 high: +52.
        {"floor of 270 grows the height to match", {150, 100}, QRect(0, 0, 150, 130), 100, 1920,
         QRect(0, 0, 270, 182)},
        {"the window's own larger minimum is the floor", {150, 100}, QRect(0, 0, 150, 130), 320, 1920,
         QRect(0, 0, 320, 210)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PreviewFitMath::fitWidth(c.slot, k169, c.frame, c.minimumWidth, c.visibleRight), c.expected);
    }
}

TEST(PreviewFitMath, StackedMiniHeightRuleAndItsApplication)
{
    struct Case {
        int width;
        double ratio;
        int height;
    };
    // Twelve points come off the width before the division, and rounding follows the addition of
    // 78: 23 gives 11 / 2 = 5.5, then 83.5, then 84. The floors apply to the reduced width and to
    // the ratio, which keeps the divisor away from zero.
    const Case rules[] = {
        {300, k169, 240},  // 288 / 1.777… = 162, + 78
        {10, k169, 84},    // width floor 10: 5.625 + 78 = 83.625
        {100, 0.05, 958},  // ratio floor 0.1: 880 + 78
        {23, 2.0, 84},     // 5.5 + 78: halves away from zero
    };
    for (const auto &c : rules) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(PreviewFitMath::stackedMiniHeight(c.width, c.ratio), c.height);
    }
    // applyHeight takes a finished height instead of a slot, with the same kind of limits and the
    // two-point threshold: 80 is lifted to 150 and 1200 cut to 900, with the top edge kept.
    const QRect frame(40, 60, 300, 200);
    EXPECT_EQ(PreviewFitMath::applyHeight(240, frame, 100, 900), QRect(40, 60, 300, 240));
    EXPECT_EQ(PreviewFitMath::applyHeight(201, frame, 100, 900), std::nullopt); // under 2 points
    EXPECT_EQ(PreviewFitMath::applyHeight(202, frame, 100, 900), QRect(40, 60, 300, 202));
    EXPECT_EQ(PreviewFitMath::applyHeight(80, frame, 150, 900), QRect(40, 60, 300, 150));
    EXPECT_EQ(PreviewFitMath::applyHeight(1200, frame, 150, 900), QRect(40, 60, 300, 900));
}

TEST(PreviewFitMath, WhichFitRuns)
{
    using Step = PreviewFitMath::Step;
    PreviewFitMath::FitState ready;
    ready.isActive = true;
    ready.hasWindow = true;
    ready.slot = {640, 300};
    struct Case {
        const char *what;
        // Lambdas without captures convert to this function pointer, so a case names just the
        // fields it changes.
        void (*change)(PreviewFitMath::FitState &);
        Step expected;
    };
    // A height rule goes before the slot checks, so it runs with an empty slot or with skipping
    // set. Inactivity, an animation, a live resize and full screen stop it as they stop the
    // ordinary fit.
    const Case cases[] = {
        {"ordinary", [](auto &) {}, Step::height},
        {"compact", [](auto &s) { s.fitsWidthToHeight = true; }, Step::width},
        {"inactive", [](auto &s) { s.isActive = false; }, Step::none},
        {"skipped (mini)", [](auto &s) { s.skipsFit = true; }, Step::none},
        {"animating", [](auto &s) { s.isAnimating = true; }, Step::none},
        {"no window", [](auto &s) { s.hasWindow = false; }, Step::none},
        {"live resize", [](auto &s) { s.inLiveResize = true; }, Step::none},
        {"full screen", [](auto &s) { s.fullScreen = true; }, Step::none},
        {"no slot width", [](auto &s) { s.slot = {0, 300}; }, Step::none},
        {"no slot height", [](auto &s) { s.slot = {640, 0}; }, Step::none},
        {"no ratio", [](auto &s) { s.ratio = 0; }, Step::none},
        {"height rule while skipping", [](auto &s) { s.hasHeightRule = true; s.skipsFit = true; }, Step::ruleHeight},
        {"height rule without a slot", [](auto &s) { s.hasHeightRule = true; s.slot = {}; }, Step::ruleHeight},
        {"height rule, inactive", [](auto &s) { s.hasHeightRule = true; s.isActive = false; }, Step::none},
        {"height rule, animating", [](auto &s) { s.hasHeightRule = true; s.isAnimating = true; }, Step::none},
        {"height rule, live resize", [](auto &s) { s.hasHeightRule = true; s.inLiveResize = true; }, Step::none},
        {"height rule, full screen", [](auto &s) { s.hasHeightRule = true; s.fullScreen = true; }, Step::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one change from carrying into the next.
        auto state = ready;
        c.change(state);
        EXPECT_EQ(PreviewFitMath::step(state), c.expected);
    }
}

TEST(PreviewFitMath, SlotReportsFitOnlyWhenWindowOrRatioMoved)
{
    struct Case {
        const char *what;
        std::optional<QSize> fitted;
        QSize window;
        double newRatio;
        bool fits;
    };
    // The arguments are the window size at the last fit, the present size, the ratio used so far
    // and the new one. Comparing with the last fit keeps the layout change caused by a fit from
    // starting another.
    const Case cases[] = {
        {"never fitted", std::nullopt, {640, 400}, k169, true},
        {"unchanged", QSize(640, 400), {640, 400}, k169, false},
        {"ratio within 0.001", QSize(640, 400), {640, 400}, k169 + 0.0009, false},
        {"ratio beyond 0.001", QSize(640, 400), {640, 400}, 4.0 / 3.0, true},
        {"window wider", QSize(640, 400), {641, 400}, k169, true},
        {"window shorter", QSize(640, 400), {640, 399}, k169, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PreviewFitMath::slotReportNeedsFit(c.fitted, c.window, k169, c.newRatio), c.fits);
    }
}

TEST(PreviewFitMath, DragFloorBySizeClassUntilUnlocked)
{
    struct Case {
        QSize saved;
        bool unlocked;
        StationSizeClass sizeClass;
        QSize expected;
    };
    // Width and height are raised to the floor independently: a saved width of 500 stays, while
    // its height of 40 becomes 516. Once unlocked, the saved minimum comes back as it was.
    const Case cases[] = {
        {{140, 40}, false, StationSizeClass::full, {460, 516}},
        {{500, 40}, false, StationSizeClass::full, {500, 516}},
        {{140, 40}, false, StationSizeClass::compact, {480, 536}},
        {{140, 40}, false, StationSizeClass::mini, {480, 536}},
        {{140, 40}, true, StationSizeClass::full, {140, 40}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewFitMath::dragMinimum(c.saved, c.unlocked, c.sizeClass), c.expected);
}

TEST(PreviewFitMath, GripShowsWithCtrlOverTheWindowOrAnUnlockedDrag)
{
    using G = PreviewFitMath::GripState;
    struct Case {
        const char *what;
        G state;
        bool shown;
    };
    // The flags are, in order: window visible, dragging, drag unlocked, Ctrl, Meta, pointer over
    // the window. While dragging, the unlock decides, so a locked drag shows no grip even with
    // Ctrl held.
    const Case cases[] = {
        {"Ctrl over the window", {true, false, false, true, false, true}, true},
        {"Ctrl outside the window", {true, false, false, true, false, false}, false},
        {"no Ctrl", {true, false, false, false, false, true}, false},
        {"Ctrl with Meta", {true, false, false, true, true, true}, false},
        {"window hidden or minimised", {false, false, false, true, false, true}, false},
        {"dragging, unlocked", {true, true, true, false, false, false}, true},
        {"dragging, locked, Ctrl over", {true, true, false, true, false, true}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PreviewFitMath::gripShown(c.state), c.shown);
    }
}

TEST(PreviewFitMath, AnimationTimeFollowsTheLargestEdgeMovement)
{
    // The expected times grow with the distance an edge moves: 200 for 150 points, and 200 × 60 /
    // 150 = 80 for 60.
    EXPECT_EQ(PreviewFitMath::resizeAnimationTime(QRect(0, 0, 640, 400), QRect(0, 0, 640, 460)).count(), 80);
    EXPECT_EQ(PreviewFitMath::resizeAnimationTime(QRect(0, 0, 640, 400), QRect(0, 0, 640, 400)).count(), 0);
    EXPECT_EQ(PreviewFitMath::resizeAnimationTime(QRect(0, 0, 300, 400), QRect(0, 0, 450, 400)).count(), 200);
}

} // namespace
