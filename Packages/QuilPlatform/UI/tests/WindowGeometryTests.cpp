/*
 * Checks pure rectangle arithmetic for placing windows; no window is created. Tables pair an input
 * with the exact rectangle or answer expected, mostly against one visible area. The shared rule is
 * that a frame moves only as far as needed to fit the screen, and is made smaller only when it
 * cannot fit.
 */
#include <QuilPlatform/WindowGeometry.h>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Spans x from 0 to 1280 and y from 30 to 800; the edges in the expected values below follow from
// these.
const QRect kVisible(0, 30, 1280, 770); // below a 30-pixel panel
// The order is left, top, right, bottom, so a frame is 2 wider and 25 higher than its content.
const QMargins kDecorations(1, 24, 1, 1); // a title bar and thin borders

} // namespace

TEST(WindowGeometry, GrowingKeepsTheTopLeftCornerAndStaysOnScreen)
{
    struct Case {
        const char *name;
        QRect content;
        QSize grownTo;
        QRect frame;
    };
    // The content grows to the larger of old and wanted on each side, then gains the decorations:
    // 640 by 560 becomes 642 by 585, with its corner at 100 - 1 = 99 and 100 - 24 = 76. To fit,
    // the left edge moves to 1280 - 642 = 638, or the top to 800 - 585 = 215.
    const Case cases[] = {
        {"grows right and down", {100, 100, 400, 300}, {640, 560}, {99, 76, 642, 585}},
        {"keeps a side that is already larger", {100, 100, 800, 200}, {640, 560}, {99, 76, 802, 585}},
        {"moved left to fit", {1000, 100, 400, 300}, {640, 560}, {638, 76, 642, 585}},
        {"moved up to fit", {100, 500, 400, 300}, {640, 560}, {99, 215, 642, 585}},
        {"never above the visible frame", {100, 10, 400, 300}, {640, 560}, {99, 30, 642, 585}},
        {"shrunk to a small screen", {0, 40, 400, 300}, {2000, 1000}, {0, 30, 1280, 770}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::grownFrame(c.content, kDecorations, c.grownTo, kVisible), c.frame);
    }
}

TEST(WindowGeometry, DecorationsAreTheFrameAroundTheContent)
{
    const QRect content(100, 100, 400, 300);
    // Growing the content by known margins and asking for the difference has to give the same
    // margins back.
    EXPECT_EQ(WindowGeometry::decorations(content.marginsAdded(kDecorations), content), kDecorations);
    EXPECT_EQ(WindowGeometry::decorations(content, content), QMargins());
}

TEST(WindowGeometry, ClampingMovesAsLittleAsPossible)
{
    struct Case {
        QRect frame;
        QRect clamped;
    };
    // Bottom right case: 1280 - 100 = 1180 and 800 - 100 = 700. A frame too large takes the whole
    // visible area.
    const Case cases[] = {
        {{10, 40, 100, 100}, {10, 40, 100, 100}},       // inside: unchanged
        {{-50, 40, 100, 100}, {0, 40, 100, 100}},       // off the left edge
        {{1250, 780, 100, 100}, {1180, 700, 100, 100}}, // off the bottom right
        {{5, 5, 1400, 900}, {0, 30, 1280, 770}},        // larger than the screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y());
        EXPECT_EQ(WindowGeometry::clampedFrame(c.frame, kVisible), c.clamped);
    }
}

TEST(WindowGeometry, UsableSizeAndCentring)
{
    // The minimum itself is enough, and each side is judged alone: spare height does not make up
    // for a missing pixel of width.
    EXPECT_TRUE(WindowGeometry::isUsable({600, 460}, {600, 460}));
    EXPECT_FALSE(WindowGeometry::isUsable({599, 900}, {600, 460}));
    EXPECT_FALSE(WindowGeometry::isUsable({900, 459}, {600, 460}));
    EXPECT_EQ(WindowGeometry::centredOn({20, 17}, {24, 24}), QRect(8, 5, 24, 24));
}

TEST(WindowGeometry, TheDragStripLeavesRoomAroundControls)
{
    const QRect row(0, 0, 400, 36);
    // The first control ends at x = 32, so its margin of 6 reaches to 38: 37 is refused and 39
    // accepted. The second starts at 300, so its margin covers 295.
    const QList<QRect> controls{{8, 6, 24, 24}, {300, 4, 60, 28}};
    struct Case {
        QPoint point;
        bool inStrip;
    };
    const Case cases[] = {
        {{200, 18}, true},  // empty row
        {{20, 18}, false},  // on the close X
        {{37, 18}, false},  // within 6 of it
        {{39, 18}, true},   // just beyond
        {{295, 2}, false},  // near the other control
        {{200, 36}, false}, // below the row: content
        {{-1, 18}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(WindowGeometry::isInDragStrip(c.point, row, controls), c.inStrip);
    }
}

TEST(WindowGeometry, APopoverOpensBelowItsControlAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char *name;
        QRect anchor;
        QRect expected;
    } cases[] = {
        {"centred below", QRect(600, 100, 20, 20), QRect(460, 124, 300, 200)},
        {"at the left edge", QRect(10, 10, 20, 20), QRect(0, 34, 300, 200)},
        {"at the right edge", QRect(1260, 10, 20, 20), QRect(980, 34, 300, 200)},
        {"no room below", QRect(600, 700, 20, 20), QRect(460, 496, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::popoverFrame(c.anchor, QSize(300, 200), screen), c.expected);
    }
}
