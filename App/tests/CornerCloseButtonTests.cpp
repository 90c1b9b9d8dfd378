/*
 * Checks the round ✕ that overhangs a small window's top left corner, from pure geometry and
 * timing rules up to the real station window. The rules are tested with plain values; the button
 * tests move the real pointer and poll, because the button finds the pointer by periodic checks
 * and then fades its panel. Attaching ties the panel to a window and starts the checks, and
 * detaching stops them and hides the panel at once. The last test uses the shared button, which
 * outlives the station window, while the others make their own.
 */
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Compact/CornerCloseButton.h"
#include "CameraStation/Compact/CornerClosePanel.h"
#include "CameraStation/Compact/CornerCloseRules.h"
#include "CameraStation/Compact/CornerCloseView.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "Shell/AppModeRouter.h"
#include "Shell/QuitConfirmations.h"
#include "Common/StandardDefaults.h"
#include "Shell/StationWindow.h"

#include "AlertAnswer.h"
#include "StationSettle.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Rules = CornerCloseRules;

// A window standing where the station window would, and the pointer put away from it.
struct CornerWindow {
    // Without decorations the window covers x 100 to 519 and y 100 to 171. The far point lies
    // outside it and outside the overhanging panel, so a test starts with the ✕ hidden.
    CornerWindow()
    {
        window.setGeometry(100, 100, 420, 72);
        window.show();
        QCursor::setPos(far);
    }
    // Read afresh at each call, so positions built on it follow the window when a test moves it.
    QRect frame() const { return window.frameGeometry(); }
    QWidget window;
    QPoint far{700, 500};
};

// Null until a button has been attached to a window that wants the ✕, since the panel is made at
// that point.
CornerCloseView *viewOf(const CornerCloseButton &button)
{
    return button.panel() ? button.panel()->findChild<CornerCloseView *>() : nullptr;
}

// isShown() turns true when the decision falls, before the fade has run; the opacity of exactly
// 1.0 tells that the fade is over.
bool fadedIn(const CornerCloseButton &button)
{
    return button.isShown() && button.panel()->isVisible() && button.panel()->windowOpacity() == 1.0;
}

// Needs a panel to exist, so call it after a wanted attach. isShown() turns false at the start of
// the fade and the panel's visibility at its end, so both are asked.
bool gone(const CornerCloseButton &button)
{
    return !button.isShown() && !button.panel()->isVisible();
}

} // namespace

TEST(CornerCloseRules, ThePanelsCentreSitsFourPointsInsideTheWindowsCorner)
{
    // The panel is 28 points wide, so its origin is 4 - 14 = -10 from the frame's corner: a frame
    // at (100, 100) gives (90, 90), with the centre at (104, 104). The negative frame stands for a
    // window reaching past the screen's origin, where the same offset must hold.
    struct Case { QRect frame; QPoint origin; };
    const Case cases[] = {
        {{100, 100, 420, 72}, {90, 90}},
        {{0, 0, 300, 80}, {-10, -10}},
        {{-50, 20, 200, 60}, {-60, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame.x());
        EXPECT_EQ(Rules::panelOrigin(c.frame), c.origin);
        const QRect panel = Rules::panelFrame(c.frame);
        EXPECT_EQ(panel.size(), QSize(28, 28));
        EXPECT_EQ(panel.topLeft() + QPoint(14, 14), c.frame.topLeft() + QPoint(4, 4));
    }
}

TEST(CornerCloseRules, TheHotAreaIsThePictureOrTheWholeFrame)
{
    // The picture is given relative to the content, not to the frame. Below a title bar the
    // content starts at (101, 222), so a picture at (4, 6) lands at (105, 228). A picture with no
    // width or no height counts as none, or the ✕ would have no hot area but itself.
    const QRect frame(100, 200, 420, 72);
    struct Case { const char *name; QPoint content; std::optional<QRect> picture; QRect hot; };
    const Case cases[] = {
        {"none reported", {100, 200}, std::nullopt, frame},
        {"picture", {100, 200}, QRect(4, 6, 120, 60), QRect(104, 206, 120, 60)},
        {"picture below a title bar", {101, 222}, QRect(4, 6, 120, 60), QRect(105, 228, 120, 60)},
        {"empty width", {100, 200}, QRect(4, 6, 0, 60), frame},
        {"empty height", {100, 200}, QRect(4, 6, 120, 0), frame},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::hotArea(frame, c.content, c.picture), c.hot);
    }
}

TEST(CornerCloseRules, TheCrossCountsFromThreePointsInsideThePanel)
{
    // An inset of 3 leaves 93 to 114 on both axes, both ends included, which is 22 points. The
    // cases take the last point inside and the first one outside on each side.
    const QRect panel(90, 90, 28, 28);
    struct Case { QPoint at; bool over; };
    const Case cases[] = {
        {{104, 104}, true}, {{93, 93}, true}, {{114, 114}, true},
        {{92, 104}, false}, {{115, 104}, false}, {{104, 92}, false}, {{104, 115}, false},
    };
    for (const auto &c : cases) {
        // Packs the point into one number for the failure message: (92, 104) reads as 92104.
        SCOPED_TRACE(c.at.x() * 1000 + c.at.y());
        EXPECT_EQ(Rules::crossArea(panel).contains(c.at), c.over);
    }
}

TEST(CornerCloseRules, HoverDecision)
{
    // A fixed time instead of the running clock makes the ages exact, so both sides of the
    // linger's limit can be tested.
    const Clock::SteadyTime now{std::chrono::hours(5)};
    const std::optional<Clock::SteadyTime> never;
    const std::optional<Clock::SteadyTime> justNow = now - 100ms;
    const std::optional<Clock::SteadyTime> almost = now - 299ms;
    // The limit itself is already too long ago: at 299 ms the ✕ stays, at 300 ms it goes.
    const std::optional<Clock::SteadyTime> longAgo = now - 300ms;
    // The decision holds, in order, whether to show, whether the pointer is over the cross, and
    // the time it was last inside. The caller passes that time back in at the next check.
    struct Case {
        const char *name;
        bool mayShow, inHot, overCross;
        std::optional<Clock::SteadyTime> lastInside;
        Rules::Decision decision;
    };
    // Being over the picture or the cross renews the time to now; otherwise it is handed back
    // unchanged. A window that may not show wins over both: the time is not renewed even with the
    // pointer on the cross.
    const Case cases[] = {
        {"over the picture", true, true, false, never, {true, false, now}},
        {"over the cross", true, false, true, longAgo, {true, true, now}},
        {"over both", true, true, true, never, {true, true, now}},
        {"left just now", true, false, false, justNow, {true, false, justNow}},
        {"left almost the linger ago", true, false, false, almost, {true, false, almost}},
        {"left the linger ago", true, false, false, longAgo, {false, false, longAgo}},
        {"never inside", true, false, false, never, {false, false, never}},
        {"hidden window over the cross", false, true, true, justNow, {false, false, justNow}},
        {"hidden window, never inside", false, false, false, never, {false, false, never}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::decide(c.mayShow, c.inHot, c.overCross, now, c.lastInside), c.decision);
    }
}

TEST(CornerCloseButtonState, OnlyAChangeIsWrittenAndAnnounced)
{
    // A new state is not hovering, so the first call changes nothing, and neither does the
    // repeated true. That leaves two announcements: to true and back to false.
    CornerCloseButton::State state;
    QSignalSpy changed(&state, &CornerCloseButton::State::hoveringChanged);
    state.setHovering(false);
    state.setHovering(true);
    state.setHovering(true);
    state.setHovering(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(state.hovering());
}

TEST(CornerCloseButton, ShowsOverThePictureAndFadesAfterThePointerLeft)
{
    CornerWindow w;
    CornerCloseButton button;
    // Attaching makes the panel and puts it in place at once, still hidden, so the checks below
    // need no wait.
    button.attach(&w.window, true);
    ASSERT_TRUE(button.panel());
    EXPECT_TRUE(button.isChecking());
    EXPECT_EQ(button.window(), &w.window);
    EXPECT_EQ(button.panel()->parentWindow(), &w.window);
    // The native parent link matters beside the button's own record of the window: the platform
    // uses it to keep the panel above its owner.
    EXPECT_EQ(button.panel()->windowHandle()->transientParent(), w.window.windowHandle());
    EXPECT_EQ(button.panel()->pos(), w.frame().topLeft() - QPoint(10, 10));
    EXPECT_FALSE(button.isShown());
    EXPECT_FALSE(button.panel()->isVisible());
    EXPECT_TRUE(button.panel()->ignoresMouse());

    // Before the picture's frame is known, the whole window is the hot area.
    QCursor::setPos(w.frame().bottomRight() - QPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    EXPECT_FALSE(button.panel()->ignoresMouse());
    // The pointer is near the bottom right corner, far from the cross. That spot also lies outside
    // the 120 wide picture reported next, so the report alone ends the showing.
    EXPECT_FALSE(button.state().hovering());

    // Once reported, only the picture counts.
    button.setVideoRectInWindow(QRect(0, 0, 120, 72));
    const auto left = std::chrono::steady_clock::now();
    // Waits for the decision and not for the end of the fade, so the measured time is the linger
    // without the fade on top.
    ASSERT_TRUE(waitFor([&] { return !button.isShown(); }));
    // The pointer was last seen inside at the check before the picture was reported.
    EXPECT_GE(std::chrono::steady_clock::now() - left, Rules::kLinger - Rules::kCheckInterval) << "lingers before it goes";
    // Clicks are refused from the moment the ✕ starts to go, while it may still be partly visible.
    EXPECT_TRUE(button.panel()->ignoresMouse());
    ASSERT_TRUE(waitFor([&] { return gone(button); }));
    EXPECT_EQ(button.panel()->windowOpacity(), 0.0);

    // The middle of the 120×72 picture, which starts at the content's corner.
    QCursor::setPos(w.frame().topLeft() + QPoint(60, 36));
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    // The window moves: the panel follows at the next check.
    w.window.move(300, 250);
    // The pointer has to move along: its old place is outside the moved window, and the ✕ would
    // fade once the linger ran out.
    QCursor::setPos(w.frame().topLeft() + QPoint(60, 36));
    ASSERT_TRUE(waitFor([&] { return button.panel()->pos() == w.frame().topLeft() - QPoint(10, 10); }));
    EXPECT_TRUE(button.isShown());
}

TEST(CornerCloseButton, TheCrossOutsideTheWindowKeepsItShownAndTurnsRed)
{
    CornerWindow w;
    CornerCloseButton button;
    button.attach(&w.window, true);
    button.setVideoRectInWindow(QRect(0, 0, 120, 72));
    QCursor::setPos(w.frame().topLeft() + QPoint(60, 36));
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    CornerCloseView *view = viewOf(button);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->redness(), 0.0);

    // Above and left of the window, over the overhanging circle.
    QCursor::setPos(w.frame().topLeft() - QPoint(5, 5));
    // The pointer is 5 points outside the corner, beyond both window and picture, but 5 points
    // into the panel and so past its inset of 3. The cross alone keeps the panel shown here.
    ASSERT_TRUE(waitFor([&] { return button.state().hovering(); }));
    // The red is faded in after the hover is noticed, so it is polled for its final value.
    ASSERT_TRUE(waitFor([&] { return view->redness() == 1.0; }));
    EXPECT_TRUE(button.isShown());
    EXPECT_EQ(view->toolTip(), QStringLiteral("Close Window, Quit…"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Close Window, Quit…"));

    QCursor::setPos(w.far);
    ASSERT_TRUE(waitFor([&] { return gone(button); }));
    EXPECT_FALSE(button.state().hovering());
    // The colour has a fade of its own that may end after the panel has gone.
    EXPECT_TRUE(waitFor([&] { return view->redness() == 0.0; }));
}

TEST(CornerCloseButton, AMinimisedOrFullScreenWindowHidesItAndClearsTheHover)
{
    CornerWindow w;
    CornerCloseButton button;
    button.attach(&w.window, true);
    // The centre of the cross, which is also inside the window, so both the hot area and the hover
    // apply.
    QCursor::setPos(w.frame().topLeft() + QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return fadedIn(button) && button.state().hovering(); }));

    w.window.showMinimized();
    ASSERT_TRUE(waitFor([&] { return gone(button); }));
    EXPECT_FALSE(button.state().hovering());

    w.window.showNormal();
    // The geometry is set again so that the corner returns under the pointer, which has not moved
    // since.
    w.window.setGeometry(100, 100, 420, 72);
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    w.window.showFullScreen();
    ASSERT_TRUE(waitFor([&] { return gone(button); }));
    EXPECT_FALSE(button.state().hovering());
    // The checks must go on while the window is minimised or full screen, since they are what
    // brings the ✕ back afterwards.
    EXPECT_TRUE(button.isChecking()) << "still attached";
}

TEST(CornerCloseButton, DetachingTakesThePanelOffAtOnceAndKeepsItForTheNextWindow)
{
    CornerWindow w;
    CornerCloseButton button;
    button.attach(&w.window, false);
    EXPECT_FALSE(button.panel()) << "not wanted: nothing made";
    EXPECT_FALSE(button.isChecking());

    button.attach(&w.window, true);
    QCursor::setPos(w.frame().center());
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    // Kept to look at the panel after detaching and to prove later that the same one is used
    // again.
    CornerClosePanel *panel = button.panel();

    button.attach(&w.window, false);
    // Read straight after the call with no wait, so a fade still running would fail here.
    EXPECT_FALSE(panel->isVisible()) << "no fade";
    EXPECT_EQ(panel->windowOpacity(), 0.0);
    EXPECT_TRUE(panel->ignoresMouse());
    EXPECT_FALSE(button.isShown());
    EXPECT_FALSE(button.isChecking());
    EXPECT_FALSE(button.window());
    EXPECT_FALSE(panel->parentWindow());

    // Another window gets the same panel.
    QWidget other;
    other.setGeometry(400, 300, 300, 60);
    other.show();
    // Attached to the first window again and then to the second with no detach between, so the
    // switch itself must move the panel and its parent. The new place is due at once: (400, 300)
    // gives (390, 290) without a frame.
    button.attach(&w.window, true);
    button.attach(&other, true);
    EXPECT_EQ(button.panel(), panel);
    EXPECT_EQ(panel->parentWindow(), &other);
    EXPECT_EQ(panel->pos(), other.frameGeometry().topLeft() - QPoint(10, 10));
    QCursor::setPos(other.frameGeometry().center());
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));

    button.detach();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(button.isChecking());
}

TEST(CornerCloseButton, AWindowThatGoesTakesItsCrossAlong)
{
    // Declared outside the block so that the button outlives the window.
    CornerCloseButton button;
    {
        CornerWindow w;
        button.attach(&w.window, true);
        QCursor::setPos(w.frame().center());
        ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    }
    // The window must be forgotten as soon as it is destroyed. The panel has to survive its owner,
    // because gone() still reads it.
    EXPECT_FALSE(button.window());
    ASSERT_TRUE(waitFor([&] { return gone(button); }));
}

TEST(CornerCloseButton, AClickLogsAndAsksTheCloseQuestion)
{
    CornerWindow w;
    CornerCloseButton button;
    // The question the application hands the Camera Station's root view.
    button.setCloseWindow([](QWidget *window) { confirmCloseWindow(window); });
    button.attach(&w.window, true);
    QCursor::setPos(w.frame().topLeft() + QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return fadedIn(button); }));
    LogCapture log;
    AlertAnswer answer(QStringLiteral("Cancel"));
    CornerCloseView *view = viewOf(button);
    // The event goes straight to the view, so this covers the view's own handling and not how the
    // window system delivers a click.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_TRUE(waitFor([&] { return answer.answered; }));
    ASSERT_TRUE(waitFor([&] { return log.messages(QStringLiteral("app")).size() == 2; }));
    // Comparing the whole list also fixes the order: the click is logged before the answer.
    EXPECT_EQ(log.messages(QStringLiteral("app")), (QStringList{"Corner ✕ clicked", "✕ pressed: cancelled"}));
    EXPECT_TRUE(w.window.isVisible());
}

TEST(CornerCloseButton, TheCirclesCornersAreNotPartOfTheButton)
{
    CornerWindow w;
    CornerCloseButton button;
    button.attach(&w.window, true);
    CornerCloseView *view = viewOf(button);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), QSize(28, 28));
    // A circle of radius 11 around (14, 14). The point (4, 4) is inside its bounding square but
    // about 14.1 from the centre, and (26, 26) is about 17 away, so both miss the circle.
    EXPECT_EQ(view->circle(), QRectF(3, 3, 22, 22));
    LogCapture log;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(26, 26));
    // One turn of the event loop gives anything the clicks may have queued a chance to run, so
    // that an empty log means something.
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    ASSERT_TRUE(waitFor([&] { return turned; }));
    EXPECT_TRUE(log.messages(QStringLiteral("app")).isEmpty());
}

TEST(CornerCloseButton, TheStationWindowWearsItOnlyWhileMini)
{
    StationSettle settle;
    // Starts before the window is made, so that the size message logged while it opens is not
    // missed.
    LogCapture log;
    UserDefaults &defaults = StandardDefaults::shared();
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    {
        StationWindow station(defaults);
        station.resize(640, 600);
        station.show();
        auto *root = qobject_cast<CameraStationRootView *>(station.router()->stationView());
        ASSERT_TRUE(root);
        settle.watch(root->model());
        CornerCloseButton &button = CornerCloseButton::shared();
        ASSERT_TRUE(waitFor([&] {
            return !log.messages(QStringLiteral("camera")).filter(QStringLiteral("Station size: full")).isEmpty();
        }));
        EXPECT_FALSE(button.window());
        // Opened as the application opens it (its tool bar built once, the
        // fitter done with the first shape): a resize before that races with
        // the opening, which puts the full size back.
        ASSERT_TRUE(waitFor([&] {
            return root->toolbar() && !root->toolbarRebuildPending() && !root->fitter()->isAnimating() &&
                   !CompactStation::isResizing(&station);
        }));

        station.resize(CompactStation::kMiniSize);
        ASSERT_TRUE(waitFor([&] { return button.window() == &station; }));
        EXPECT_TRUE(button.isChecking());
        // Expected without a wait: the picture's frame must be known by the time the button is
        // attached, or the whole window would be the hot area.
        ASSERT_TRUE(button.videoRectInWindow());

        station.resize(CompactStation::kCompactSize);
        // The size class changes first and the button follows it; waiting for each in turn shows
        // which of the two failed.
        ASSERT_TRUE(waitFor([&] { return root->sizeClassState() == StationSizeClass::compact; }));
        ASSERT_TRUE(waitFor([&] { return !button.window(); }));
        EXPECT_FALSE(button.isChecking());
        EXPECT_FALSE(button.panel()->isVisible());

        // Back to mini so that the window is destroyed while wearing the ✕; otherwise the checks
        // after the block would hold without any detaching.
        station.resize(CompactStation::kMiniSize);
        ASSERT_TRUE(waitFor([&] { return button.window() == &station; }));
    }
    EXPECT_FALSE(CornerCloseButton::shared().window()) << "detached when the station view went";
    EXPECT_FALSE(CornerCloseButton::shared().isChecking());
    defaults.remove(QStringLiteral("prefStartupMode"));
}
