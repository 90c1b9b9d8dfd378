/*
 * Checks the arithmetic behind the Video Status panel with plain values, without making a window.
 * ViewfinderGeometry lays out the picture slot beside the status card, and the card size and
 * status frame of such a layout are what VideoStatusPanelFit uses to place the window.
 * VideoStatusPanelResize turns a drag into a frame and a scale, and ViewfinderMotion gives the
 * next step for showing, hiding or moving the picture. Fit and motion keep no state of their own
 * here: the caller passes in the previous status frame or State and takes the new one from the
 * result.
 */
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelFit.h"
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelResize.h"
#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"
#include "CameraStation/StatusPanel/Geometry/ViewfinderMotion.h"

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Width divided by height, so a slot's height is its width divided by this, and its width is its
// height times this.
constexpr qreal kWide = 16.0 / 9.0;
constexpr auto above = ViewfinderPosition::above;
constexpr auto below = ViewfinderPosition::below;
constexpr auto left = ViewfinderPosition::left;
constexpr auto right = ViewfinderPosition::right;

std::string name(ViewfinderPosition position)
{
    return rawValue(position).toStdString();
}

} // namespace

TEST(ViewfinderGeometry, TheViewfinderSitsOnEachSideOfTheStatusCard)
{
    // The slot and the status origin are measured from the card's top-left corner, with y growing
    // downwards.
    struct Case {
        ViewfinderPosition position;
        bool shown;
        QSizeF status;
        QRectF slot;
        QPointF statusOrigin;
        QSizeF card;
    };
    // The slot keeps 8 points to the card's outer edges and none to the status card. Below, it is
    // 280 - 16 = 264 wide and the card becomes 150 + 149 + 8 = 307 high. At the left, it is 150 -
    // 16 = 134 high and 134 × 16 / 9 = 238.2, so 238 wide, and the card becomes 8 + 238 + 280 =
    // 526 wide. Only the side derived from the aspect is rounded: the last row keeps its height of
    // 66.5.
    const Case cases[] = {
        {below, true, {280, 150}, {8, 150, 264, 149}, {0, 0}, {280, 307}}, // 264 / 1.777… = 148.5 → 149
        {above, true, {280, 150}, {8, 8, 264, 149}, {0, 157}, {280, 307}},
        {left, true, {280, 150}, {8, 8, 238, 134}, {246, 0}, {526, 150}},
        {right, true, {280, 150}, {280, 8, 238, 134}, {0, 0}, {526, 150}},
        {below, false, {280, 150}, {140, 0, 0, 0}, {0, 0}, {280, 150}},
        {left, true, {280, 15}, {8, 8, 0, 0}, {8, 0}, {288, 15}}, // too low for a picture
        {right, true, {154, 82.5}, {154, 8, 118, 66.5}, {0, 0}, {280, 82.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(name(c.position) + (c.shown ? " shown" : " hidden"));
        const ViewfinderGeometry geometry = ViewfinderGeometry::forCard(c.position, c.shown, c.status, kWide);
        EXPECT_EQ(geometry.slot, c.slot);
        EXPECT_EQ(geometry.statusOrigin, c.statusOrigin);
        EXPECT_EQ(geometry.statusSize, c.status);
        EXPECT_EQ(geometry.cardSize, c.card);
    }
    // Without a usable aspect the card is the status card alone.
    EXPECT_EQ(ViewfinderGeometry::forCard(left, true, {280, 150}, 0).cardSize, QSizeF(280, 150));
}

TEST(VideoStatusPanelFit, TheFirstFitPlacesThePanelWhereItWasLeftOrWhereItIs)
{
    // The first rectangle is the whole screen and the second the area open to windows, which
    // starts 25 points down and ends at 900.
    const VideoStatusPanelFit::Screen screen{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
    VideoStatusPanelFit::Input input;
    input.cardSize = {320, 180};
    input.statusFrame = {0, 0, 320, 180};
    input.frame = {500, 500, 100, 100};
    input.screens = {screen};
    // "100 200 320 180 0 0 1440 900", bottom-left origin on a 900-high primary screen: top-left (100, 520).
    input.savedTopLeft = VideoStatusPanelFit::savedTopLeft(QStringLiteral("100 200 320 180 0 0 1440 900"), {0, 0, 1440, 900});
    // The saved y is the panel's bottom edge measured upwards, so the top edge lies at 900 - 200 -
    // 180 = 520.
    ASSERT_EQ(input.savedTopLeft, QPointF(100, 520));
    VideoStatusPanelFit::Result result = VideoStatusPanelFit::fit(input);
    // No fitted status frame has been passed in, and that makes this the first fit. The saved
    // corner then decides the target, and the current frame at 500, 500 plays no part in it.
    EXPECT_TRUE(result.firstFit);
    EXPECT_EQ(result.outcome, VideoStatusPanelFit::Result::Outcome::Fitted);
    EXPECT_EQ(result.target, QRectF(100, 520, 320, 180));
    EXPECT_EQ(result.fittedStatusFrame, input.statusFrame);
    EXPECT_TRUE(result.moves);
    EXPECT_EQ(VideoStatusPanelFit::placementLine(result.target.topLeft(), input.savedTopLeft),
              QStringLiteral("Video Status placed at 100,520 (top-left), saved top-left 100,520"));

    // Without a saved place the window keeps its bottom-left corner, clamped into the visible area.
    input.savedTopLeft.reset();
    input.fallbackVisible = screen.visible;
    // The bottom edge is at 800 + 60 = 860, so a card 180 high starts at 680. The left edge would
    // stay at 1300, but 1300 + 320 passes 1440, and clamping moves it to 1120.
    input.frame = {1300, 800, 100, 60};
    result = VideoStatusPanelFit::fit(input);
    EXPECT_EQ(result.target, QRectF(1120, 680, 320, 180));
    // The line drops the fraction towards zero: -3.9 becomes -3, where rounding down would give
    // -4.
    EXPECT_EQ(VideoStatusPanelFit::placementLine({12.7, -3.9}, std::nullopt),
              QStringLiteral("Video Status placed at 12,-3 (top-left), saved top-left none"));

    // Too few numbers, or a word among the first four, gives no saved place at all, so a first fit
    // takes the path without one.
    const char *unreadable[] = {"", "1 2 3", "a b c d", "1 2 x 3"};
    for (const char *text : unreadable)
        EXPECT_FALSE(VideoStatusPanelFit::savedTopLeft(QString::fromUtf8(text), {0, 0, 1440, 900}).has_value()) << text;
}

TEST(VideoStatusPanelFit, LaterFitsKeepTheStatusCardOrTheTopLeftCornerStill)
{
    const VideoStatusPanelFit::Screen screen{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
    VideoStatusPanelFit::Input base;
    base.frame = {600, 300, 280, 150};
    base.screens = {screen};
    // Passing the status frame of the last fit turns this into a later fit: the panel moves
    // against the difference between this frame and the new one.
    base.fittedStatusFrame = QRectF(0, 0, 280, 150);
    base.cardSize = {280, 150};
    base.statusFrame = {0, 0, 280, 150};

    struct Case {
        const char *name;
        QSizeF card;
        QRectF status;
        bool pin;
        QRectF target;
        QRectF fitted;
        bool moves;
    };
    // Above works like the left: the status card sinks by 157 inside the card, so the window rises
    // from 300 to 143. Below, the status card stays put and the window just grows downwards. In
    // the last row 280.4 × 150.3 is rounded up to 281 × 151, a full point more than the frame, so
    // it counts as a move.
    const Case cases[] = {
        // A slot opening on the left pushes the status card 246 right inside the card: the panel moves 246 left.
        {"slot opens on the left", {526, 150}, {246, 0, 280, 150}, false, {354, 300, 526, 150}, {246, 0, 280, 150}, true},
        {"slot opens above", {280, 307}, {0, 157, 280, 150}, false, {600, 143, 280, 307}, {0, 157, 280, 150}, true},
        {"slot opens below", {280, 307}, {0, 0, 280, 150}, false, {600, 300, 280, 307}, {0, 0, 280, 150}, true},
        // Under a point the status card counts as still, and the comparison stays with the old frame.
        {"a 0.6 point move", {280, 150}, {0.6, 0.6, 280, 150}, false, {600, 300, 280, 150}, {0, 0, 280, 150}, false},
        {"top-left pinned", {526, 150}, {246, 0, 280, 150}, true, {600, 300, 526, 150}, {246, 0, 280, 150}, true},
        {"under a point in size", {280.4, 150.3}, {0, 0, 280, 150}, false, {600, 300, 281, 151}, {0, 0, 280, 150}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoStatusPanelFit::Input input = base;
        input.cardSize = c.card;
        input.statusFrame = c.status;
        input.pinTopLeft = c.pin;
        const auto result = VideoStatusPanelFit::fit(input);
        EXPECT_FALSE(result.firstFit);
        EXPECT_EQ(result.target, c.target);
        // Keeping the old frame after a tiny shift matters for the next fit: further small shifts
        // are then measured from the same place and can add up to a move instead of being lost one
        // by one.
        EXPECT_EQ(result.fittedStatusFrame, c.fitted);
        EXPECT_EQ(result.moves, c.moves);
    }
    // A change of less than a point in every coordinate leaves the window alone.
    VideoStatusPanelFit::Input nearly = base;
    nearly.frame = {600.4, 300, 280, 150};
    EXPECT_FALSE(VideoStatusPanelFit::fit(nearly).moves);
}

TEST(VideoStatusPanelFit, LiveResizingAndHeldFramesDoNotMoveThePanel)
{
    VideoStatusPanelFit::Input input;
    input.frame = {600, 300, 280, 150};
    input.fittedStatusFrame = QRectF(0, 0, 280, 150);
    input.cardSize = {526, 150};
    input.statusFrame = {246, 0, 280, 150};
    input.liveResizing = true;
    // During a live resize the frame belongs to the mouse, and a fit in between would pull the
    // window away from it.
    EXPECT_EQ(VideoStatusPanelFit::fit(input).outcome, VideoStatusPanelFit::Result::Outcome::Skipped);
    input.liveResizing = false;
    input.holdFrame = true;
    const auto held = VideoStatusPanelFit::fit(input);
    EXPECT_EQ(held.outcome, VideoStatusPanelFit::Result::Outcome::Held);
    // A held fit leaves the window alone but still takes over the new status frame. The next fit
    // then sees no shift, so the panel does not jump 246 points to the left once the hold ends.
    EXPECT_EQ(held.fittedStatusFrame, input.statusFrame);
    // Nothing is fitted before both the card and the status card have an area.
    VideoStatusPanelFit::Input empty;
    empty.cardSize = {280, 0};
    empty.statusFrame = {0, 0, 280, 150};
    EXPECT_EQ(VideoStatusPanelFit::fit(empty).outcome, VideoStatusPanelFit::Result::Outcome::Skipped);
}

TEST(VideoStatusPanelFit, ClampingAndPixelAlignment)
{
    const QRectF visible(0, 25, 1440, 875);
    struct Case {
        const char *name;
        QPointF topLeft;
        QSizeF size;
        QPointF clamped;
    };
    // The largest allowed corner is 1440 - 280 = 1160 across and 900 - 150 = 750 down. For a panel
    // larger than the area that limit falls before the area's start, 1440 - 1600 = -160, and then
    // the left or top edge wins.
    const Case cases[] = {
        {"inside", {100, 100}, {280, 150}, {100, 100}},
        {"off the right and bottom", {1400, 880}, {280, 150}, {1160, 750}},
        {"above the visible area", {100, 0}, {280, 150}, {100, 25}},
        {"wider than the area: at its left edge", {300, 100}, {1600, 150}, {0, 100}},
        {"taller than the area: at its top edge", {100, 300}, {280, 1000}, {100, 25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoStatusPanelFit::clampedTopLeft(c.topLeft, c.size, visible), c.clamped);
    }
    // Sizes are rounded up to whole device pixels so that no content is cut off: 280.3 × 2 = 560.6
    // becomes 561 pixels, which is 280.5 points. At factor 1 even 150.01 takes a full point more.
    EXPECT_EQ(VideoStatusPanelFit::pixelCeiled({280.3, 150}, 2), QSizeF(280.5, 150));
    EXPECT_EQ(VideoStatusPanelFit::pixelCeiled({280.3, 150.01}, 1), QSizeF(281, 151));
    // Positions go to the nearest pixel, and halves go away from zero: 20.5 becomes 21 and -20.5
    // becomes -21, each then divided by 2.
    EXPECT_EQ(VideoStatusPanelFit::pixelAligned({10.25, -10.25}, 2), QPointF(10.5, -10.5));
    EXPECT_EQ(VideoStatusPanelFit::pixelAligned({10.2, 3.7}, 0), QPointF(10, 4)); // no factor counts as 1

    // Finishing a resize keeps the top-left corner, inside the visible area.
    EXPECT_EQ(VideoStatusPanelFit::finishedResizeFrame({1300, 100, 400, 200}, {373.3, 200}, 2, visible),
              QRectF(1066.5, 100, 373.5, 200));
    // Without a visible area nothing is clamped, and the panel may reach past 1440.
    EXPECT_EQ(VideoStatusPanelFit::finishedResizeFrame({1300, 100, 400, 200}, {373.3, 200}, 1, std::nullopt),
              QRectF(1300, 100, 374, 200));
}

TEST(VideoStatusPanelFit, ControlFramesAreMappedIntoTheCardAtTheDrawingScale)
{
    // The status card is drawn at 0.55 of its size inside the card, so a control's position and
    // size are scaled before the status origin is added: 246 + 250 × 0.55 = 383.5 and 7 × 0.55 =
    // 3.85.
    EXPECT_EQ(VideoStatusPanelFit::controlFrameInCard({250, 7, 20, 20}, {246, 0, 154, 82.5}, 0.55),
              QRectF(383.5, 3.85, 11, 11));
    // A control without width gives a null rectangle, not a zero-width one somewhere inside the
    // card.
    EXPECT_EQ(VideoStatusPanelFit::controlFrameInCard({250, 7, 0, 20}, {246, 0, 154, 82.5}, 0.55), QRectF());
}

TEST(VideoStatusPanelResize, ScaleBoundsPercentageAndActualSize)
{
    struct Case {
        qreal stored;
        qreal effective;
        int percentage;
        bool actual;
        const char *menu; // nullptr: no "Size:" line
    };
    // Stored values are limited to 0.55 to 1.5 when they are read, so an odd one such as -1 or 9
    // still gives a usable panel. A scale very near 1 counts as actual size but is not snapped:
    // 1.004 stays 1.004, while 1.006 rounds to 101% and gets a menu line.
    const Case cases[] = {
        {1.0, 1.0, 100, true, nullptr},
        {1.004, 1.004, 100, true, nullptr},
        {1.006, 1.006, 101, false, "Size: 101%"},
        {0.5, 0.55, 55, false, "Size: 55%"},
        {0.55, 0.55, 55, false, "Size: 55%"},
        {4.0 / 3.0, 4.0 / 3.0, 133, false, "Size: 133%"},
        {1.5, 1.5, 150, false, "Size: 150%"},
        {9.0, 1.5, 150, false, "Size: 150%"},
        {-1, 0.55, 55, false, "Size: 55%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_DOUBLE_EQ(VideoStatusPanelResize::effectiveScale(c.stored), c.effective);
        EXPECT_EQ(VideoStatusPanelResize::percentage(c.stored), c.percentage);
        EXPECT_EQ(VideoStatusPanelResize::isActualSize(c.stored), c.actual);
        const auto menu = VideoStatusPanelResize::sizeMenuTitle(c.stored);
        EXPECT_EQ(menu.has_value(), c.menu != nullptr);
        if (menu && c.menu)
            EXPECT_EQ(*menu, QString::fromUtf8(c.menu));
    }
    // A difference below about 0.002 is no change, so tiny mouse movements do not set a new scale.
    // Both sides are limited before they are compared, as the next lines show.
    EXPECT_FALSE(VideoStatusPanelResize::changedScale(1.0, 1.0019).has_value());
    EXPECT_EQ(VideoStatusPanelResize::changedScale(1.0, 1.0021), 1.0021);
    EXPECT_FALSE(VideoStatusPanelResize::changedScale(0.5, 0.2).has_value()); // both are 0.55
    EXPECT_EQ(VideoStatusPanelResize::changedScale(1.0, 3.0), 1.5);
    // The scale animation eases in and out.
    EXPECT_DOUBLE_EQ(VideoStatusPanelResize::eased(0), 0);
    // The first half follows 2t², here 2 × 0.0625 = 0.125, and the second half mirrors it: 1 - 2 ×
    // 0.0625 = 0.875. Times past the end stay at 1.
    EXPECT_DOUBLE_EQ(VideoStatusPanelResize::eased(0.25), 0.125);
    EXPECT_DOUBLE_EQ(VideoStatusPanelResize::eased(0.5), 0.5);
    EXPECT_DOUBLE_EQ(VideoStatusPanelResize::eased(0.75), 0.875);
    EXPECT_DOUBLE_EQ(VideoStatusPanelResize::eased(2), 1);
}

TEST(VideoStatusPanelResize, DragStepsFollowTheMouseWithinTheMinimumAndTheScreen)
{
    // The minimum is 0.55 of the unscaled card, rounded up: 280 × 0.55 = 154 and 150 × 0.55 =
    // 82.5, so 83. A card size in the first argument takes precedence, and an empty status size
    // gives the same result as 280 × 150.
    EXPECT_EQ(VideoStatusPanelResize::liveMinimumSize(std::nullopt, {280, 150}), QSizeF(154, 83));
    EXPECT_EQ(VideoStatusPanelResize::liveMinimumSize(std::nullopt, {0, 0}), QSizeF(154, 83));
    EXPECT_EQ(VideoStatusPanelResize::liveMinimumSize(QSizeF(300, 100), {280, 150}), QSizeF(165, 55));

    using Edge = VideoStatusPanelResize::Edge;
    const QRectF start(100, 100, 300, 200);
    // The mouse went down exactly on the bottom-right corner. The distance from here to the
    // current mouse position is added to the starting size, so a step does not depend on the steps
    // before it.
    const QPointF grab(400, 300);
    const QRectF visible(0, 25, 1440, 875);
    const QSizeF minimum = VideoStatusPanelResize::kWindowMinimumSize;
    struct Case {
        const char *name;
        QPointF mouse;
        Edge edge;
        QRectF frame;
    };
    // In the first row the width is 300 + 50.4 = 350.4, so 350, and the height 200 - 39.5 = 160.5,
    // so 161. The top-left corner never moves, which leaves 1440 - 100 = 1340 by 900 - 100 = 800
    // as the largest size on this screen.
    const Case cases[] = {
        {"corner: both ways", {450.4, 260.5}, Edge::corner, {100, 100, 350, 161}},
        {"right edge: width only", {450, 260}, Edge::right, {100, 100, 350, 200}},
        {"bottom edge: height only", {450, 360}, Edge::bottom, {100, 100, 300, 260}},
        {"far up and left: the minimum", {-500, -500}, Edge::corner, {100, 100, 120, 60}},
        {"past the screen's right and bottom", {3000, 3000}, Edge::corner, {100, 100, 1340, 800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoStatusPanelResize::resizedFrame(start, grab, c.mouse, c.edge, minimum, visible), c.frame);
    }
    EXPECT_EQ(VideoStatusPanelResize::resizedFrame(start, grab, {3000, 3000}, Edge::corner, minimum, std::nullopt),
              QRectF(100, 100, 2900, 2900));
}

TEST(VideoStatusPanelResize, ADragSetsTheScaleAndMayTurnTheViewfinderToItsPartner)
{
    // The partners form two fixed pairs, so turning twice leads back to the starting side.
    EXPECT_EQ(VideoStatusPanelResize::turnPartner(above), left);
    EXPECT_EQ(VideoStatusPanelResize::turnPartner(left), above);
    EXPECT_EQ(VideoStatusPanelResize::turnPartner(below), right);
    EXPECT_EQ(VideoStatusPanelResize::turnPartner(right), below);

    const QSizeF base(280, 150);
    const VideoStatusPanelResize::Viewfinder closed{false, false, true, below, kWide};
    // The first flag is off in the hidden row and the third is on in the tucked row below; either
    // one is enough to prevent a turn.
    const VideoStatusPanelResize::Viewfinder shownBelow{true, true, false, below, kWide};
    struct Case {
        const char *name;
        QSizeF dragged;
        VideoStatusPanelResize::Viewfinder viewfinder;
        bool mayTurn;
        std::optional<ViewfinderPosition> turned;
        qreal scale;
    };
    // The scale is the smaller of the width and height ratios, so the card fits inside the drag.
    // At 560 × 160 the layout below gives 160 / 307 = 0.52 and the one at the right 560 / 526 =
    // 1.06, so the right fills the drag better and wins. The result is not limited here: 100 / 280
    // = 0.36 is passed on although it lies below 0.55.
    const Case cases[] = {
        {"viewfinder closed: the smaller proportion", {420, 200}, closed, true, std::nullopt, 200.0 / 150.0},
        {"towards the minimum", {100, 60}, closed, true, std::nullopt, 100.0 / 280.0},
        // Card 280 × 307 with the viewfinder below; 526 × 150 with it on the right.
        {"a wide drag turns below to right", {560, 160}, shownBelow, true, right, 560.0 / 526.0},
        {"not twice within 0.25 s", {560, 160}, shownBelow, false, std::nullopt, 160.0 / 307.0},
        {"a drag of the card's own shape stays", {420, 460}, shownBelow, true, std::nullopt, 460.0 / 307.0},
        {"a hidden viewfinder never turns", {560, 160}, {false, true, false, below, kWide}, true, std::nullopt,
         160.0 / 307.0},
        {"a tucked viewfinder never turns", {560, 160}, {true, true, true, below, kWide}, true, std::nullopt,
         160.0 / 307.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The step measures no time itself. The caller says through mayTurn whether enough has
        // passed since the last turn, which keeps the card from flipping back and forth.
        const auto step = VideoStatusPanelResize::dragStep(c.dragged, base, c.viewfinder, c.mayTurn);
        EXPECT_EQ(step.turnedTo, c.turned);
        EXPECT_DOUBLE_EQ(step.scale, c.scale);
    }
}

TEST(ViewfinderMotion, EachStateAndSettingLeadsToItsStep)
{
    using Kind = ViewfinderMotion::Kind;
    using State = ViewfinderMotion::State;
    using Curve = ViewfinderMotion::Curve;
    const auto animated = ViewfinderMotion::Animation::Animated;
    // The three states of slot and picture, with the viewfinder laid out below.
    const State closed{false, below, true, false, false};
    const State visible{true, below, false, false, false};
    const State tucked{true, below, true, true, false};
    // The four columns: hidden, the same side, the opposite side, the other axis.
    const ViewfinderMotion::Settings hidden{false, below, ViewfinderShowStyle::slide};
    const ViewfinderMotion::Settings same{true, below, ViewfinderShowStyle::slide};
    const ViewfinderMotion::Settings opposite{true, above, ViewfinderShowStyle::slide};
    const ViewfinderMotion::Settings otherAxis{true, left, ViewfinderShowStyle::slide};
    struct Case {
        const char *name;
        State state;
        ViewfinderMotion::Settings settings;
        ViewfinderMotion::Step step;
    };
    // A change may take several steps. Showing a closed viewfinder is OpenSlot and then Untuck, 50
    // + 320 = 370 ms. Moving a visible one to the other axis starts with a Tuck that keeps the old
    // side, because the picture has to leave from where it is; the side changes with the OpenSlot
    // that follows. Only the opposite side is reached in one step, by Cross.
    const Case cases[] = {
        {"closed, hidden: stays closed", closed, hidden, {Kind::Nothing, closed, 0ms, Curve::None}},
        {"closed, same side: open tucked", closed, same, {Kind::OpenSlot, {true, below, true, true, false}, 50ms, Curve::None}},
        {"closed, opposite: open tucked there", closed, opposite, {Kind::OpenSlot, {true, above, true, true, false}, 50ms, Curve::None}},
        {"closed, other axis: open tucked there", closed, otherAxis, {Kind::OpenSlot, {true, left, true, true, false}, 50ms, Curve::None}},
        {"visible, hidden: tuck", visible, hidden, {Kind::Tuck, {true, below, true, true, false}, 250ms, Curve::EaseIn}},
        {"visible, same side: stays", visible, same, {Kind::Nothing, visible, 0ms, Curve::None}},
        {"visible, opposite: cross", visible, opposite, {Kind::Cross, {true, above, false, false, false}, 450ms, Curve::EaseInOut}},
        {"visible, other axis: tuck sliding", visible, otherAxis, {Kind::Tuck, {true, below, true, true, false}, 220ms, Curve::EaseIn}},
        {"tucked, hidden: close", tucked, hidden, {Kind::CloseSlot, {false, below, true, false, false}, 50ms, Curve::None}},
        {"tucked, same side: untuck", tucked, same, {Kind::Untuck, {true, below, false, false, false}, 320ms, Curve::EaseOut}},
        {"tucked, opposite: open there", tucked, opposite, {Kind::OpenSlot, {true, above, true, true, false}, 50ms, Curve::None}},
        {"tucked, other axis: open there", tucked, otherAxis, {Kind::OpenSlot, {true, left, true, true, false}, 50ms, Curve::None}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewfinderMotion::next(c.state, c.settings, animated), c.step);
    }
}

TEST(ViewfinderMotion, StylesBusyStepsAndImmediateAdoption)
{
    using Kind = ViewfinderMotion::Kind;
    const auto animated = ViewfinderMotion::Animation::Animated;
    const ViewfinderMotion::Settings fadeLeft{true, left, ViewfinderShowStyle::fade};
    // The fade style opens without sliding and reveals over 0.35 s.
    const auto open = ViewfinderMotion::next({}, fadeLeft, animated);
    // An empty State counts as closed, so the first step opens the slot. Its result is passed to
    // the next call, as a caller would do once the step has ended.
    EXPECT_EQ(open.kind, Kind::OpenSlot);
    EXPECT_FALSE(open.next.sliding);
    const auto reveal = ViewfinderMotion::next(open.next, fadeLeft, animated);
    EXPECT_EQ(reveal.kind, Kind::Untuck);
    EXPECT_EQ(reveal.duration, 350ms);
    // A running step makes every request wait.
    EXPECT_EQ(ViewfinderMotion::next({true, below, false, false, true}, fadeLeft, animated).kind, Kind::Wait);
    // Without animation the state takes the settings at once.
    const auto adopted = ViewfinderMotion::next({true, below, false, true, false}, fadeLeft, ViewfinderMotion::Animation::Immediate);
    EXPECT_EQ(adopted.kind, Kind::Adopt);
    // Adopting clears the tucked and sliding flags too, so no half-finished animation is left in
    // the state.
    EXPECT_EQ(adopted.next, (ViewfinderMotion::State{true, left, false, false, false}));

    // Running the steps converges on the latest settings: a show, then a move to the other axis.
    ViewfinderMotion::State state;
    ViewfinderMotion::Settings settings{true, right, ViewfinderShowStyle::slide};
    QList<Kind> kinds;
    // The first two steps open the slot and show the picture at the right. The side then changes
    // to above, on the other axis, which takes Tuck, OpenSlot and Untuck, and the sixth call finds
    // nothing to do. The limit of ten ends the loop even if the steps never settle.
    for (int i = 0; i < 10; ++i) {
        if (i == 2)
            settings.position = above;
        const auto step = ViewfinderMotion::next(state, settings, animated);
        if (step.kind == Kind::Nothing)
            break;
        kinds.append(step.kind);
        state = step.next;
    }
    EXPECT_EQ(kinds, (QList<Kind>{Kind::OpenSlot, Kind::Untuck, Kind::Tuck, Kind::OpenSlot, Kind::Untuck}));
    EXPECT_EQ(state, (ViewfinderMotion::State{true, above, false, false, false}));
}

TEST(ViewfinderMotion, DrawingValuesOfTheTuck)
{
    const QSizeF slot(238, 134);
    struct Case {
        ViewfinderMotion::State state;
        QPointF offset;
        qreal opacity;
        qreal reveal;
        qreal extension;
    };
    // A sliding tuck shifts the picture towards the status card by the slot's size plus the 8
    // point margin: 134 + 8 = 142 vertically, 238 + 8 = 246 horizontally. The sign follows the
    // side, so a slot above moves down. With tucked off, the sliding flag has no effect on its
    // own, as the last two rows show.
    const Case cases[] = {
        {{true, above, true, true, false}, {0, 142}, 0, 0, 1},
        {{true, below, true, true, false}, {0, -142}, 0, 0, 1},
        {{true, left, true, true, false}, {246, 0}, 0, 0, 1},
        {{true, right, true, true, false}, {-246, 0}, 0, 0, 1},
        {{true, right, true, false, false}, {0, 0}, 0, 1, 0}, // fading: no offset, the extension fades
        {{true, right, false, false, false}, {0, 0}, 1, 1, 1},
        {{true, right, false, true, false}, {0, 0}, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(name(c.state.layoutPosition) + (c.state.tucked ? " tucked" : "") + (c.state.sliding ? " sliding" : ""));
        EXPECT_EQ(ViewfinderMotion::tuckOffset(c.state, slot), c.offset);
        EXPECT_EQ(ViewfinderMotion::pictureOpacity(c.state), c.opacity);
        EXPECT_EQ(ViewfinderMotion::reveal(c.state), c.reveal);
        EXPECT_EQ(ViewfinderMotion::extensionOpacity(c.state), c.extension);
    }
    EXPECT_EQ(ViewfinderMotion::opposite(left), right);
    EXPECT_EQ(ViewfinderMotion::opposite(above), below);
    // This is the distinction the step table rests on: a visible picture crosses along one axis
    // but has to tuck to reach the other.
    EXPECT_TRUE(ViewfinderMotion::sameAxis(above, below));
    EXPECT_FALSE(ViewfinderMotion::sameAxis(above, right));
}
