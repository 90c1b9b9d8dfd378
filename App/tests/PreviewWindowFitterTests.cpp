/*
 * Runs the fitter against real widgets: a window is shown, a slot size and ratio are reported, and
 * once the event loop settles the frame is compared with the expected one. Fits are scheduled and
 * animated, so their results are read after settle() or another wait. Keyboard and pointer come
 * from two fields that the fitter reads through callbacks, so setting a field stands in for input.
 * The drag floor depends on the size class held by CompactStation, a state shared between tests.
 */
#include "CameraStation/CompactStation.h"
#include "CameraStation/Window/PreviewFitMath.h"
#include "CameraStation/Window/PreviewWindowFitter.h"

#include <QuilPlatform/WindowDecorations.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

constexpr double k169 = 16.0 / 9.0;

// A shown top-level window and a fitter attached to it, with the keyboard and
// pointer under the test's control. The fitter works on the window's frame
// (the offscreen platform draws a thin frame around the content).
struct FittedWindow {
    Qt::KeyboardModifiers modifiers;
    QPoint pointer{-10000, -10000};
    // The fitter is declared after the window, so it is destroyed first, while the window still
    // exists. Its callbacks hold this, so a FittedWindow must stay at its address.
    QWidget window;
    PreviewWindowFitter fitter{{[this] { return modifiers; }, [this] { return pointer; }}};
    QRect startFrame;

    explicit FittedWindow(const QRect &geometry, QSize minimum = {140, 40})
    {
        window.setMinimumSize(minimum);
        window.setGeometry(geometry);
        window.show();
        // The frame is measured once the window stands at its place, so startFrame is read after
        // this wait and before the fitter can move the window.
        EXPECT_TRUE(waitFor([&] { return window.isVisible() && window.geometry() == geometry; }));
        startFrame = window.frameGeometry();
        fitter.attach(&window);
    }

    QSize decorations() const { return window.frameGeometry().size() - window.size(); }
    // The drag floors are given for the frame, while a widget's minimum covers its content; adding
    // the decorations makes the two comparable.
    QSize minimumFrame() const { return window.minimumSize() + decorations(); }

    // Every fit scheduled so far has run and its animation has ended.
    bool settle()
    {
        // isAnimating() is false before a queued fit starts, so the zero timer first lets the
        // event loop turn. The flag is shared with the callback, which may still fire after
        // waitFor has given up and this function has returned.
        auto turned = std::make_shared<bool>(false);
        QTimer::singleShot(0, &window, [turned] { *turned = true; });
        return waitFor([&] { return *turned && !fitter.isAnimating(); });
    }
};

int visibleHeight()
{
    return QGuiApplication::primaryScreen()->availableGeometry().height();
}

QRect withHeight(QRect frame, int height)
{
    // setHeight moves the bottom edge and keeps the top, as a height fit does.
    frame.setHeight(height);
    return frame;
}

TEST(PreviewWindowFitter, FitsTheWindowToThePictureBySizeClassRules)
{
    struct Case {
        const char *what;
        QSize start;
        QSize minimum;
        void (*modes)(PreviewWindowFitter &);
        QSize slot;
        // Expectations are computed from the frame measured at the start, since the thickness of
        // the decorations depends on the platform.
        QRect (*expected)(const QRect &startFrame, QSize minimumFrame);
    };
    // In the screen limit case, a width of 640 wants 360 and the slot has 200, which asks for 160
    // more, cut at the screen's height. The compact case wants 200 × 16/9 = 356, which is 56 more
    // than 300.
    const Case cases[] = {
        {"grows by 60, top edge kept", {640, 400}, {140, 40}, [](auto &) {}, {640, 300},
         [](const QRect &f, QSize) { return f.adjusted(0, 0, 0, 60); }},
        {"off by one point: unchanged", {640, 400}, {140, 40}, [](auto &) {}, {640, 359},
         [](const QRect &f, QSize) { return f; }},
        {"never beyond the screen's visible height", {640, 500}, {140, 40}, [](auto &) {}, {640, 200},
         [](const QRect &f, QSize) { return withHeight(f, std::min(f.height() + 160, visibleHeight())); }},
        {"never below the window's minimum", {640, 500}, {140, 450}, [](auto &) {}, {640, 460},
         [](const QRect &f, QSize minimum) { return withHeight(f, minimum.height()); }},
        {"compact: widens to the right", {300, 250}, {140, 40}, [](auto &f) { f.setFitsWidthToHeight(true); },
         {300, 200}, [](const QRect &f, QSize) { return f.adjusted(0, 0, 56, 0); }},
        {"mini: slot changes never resize", {300, 250}, {140, 40}, [](auto &f) { f.setSkipsFit(true); }, {300, 100},
         [](const QRect &f, QSize) { return f; }},
        {"stacked mini: the height rule", {300, 100}, {140, 40},
         [](auto &f) {
             f.setSkipsFit(true);
             f.setHeightForWidth(PreviewWindowFitter::stackedMiniRule(k169));
         },
         {300, 100}, [](const QRect &f, QSize) { return withHeight(f, PreviewFitMath::stackedMiniHeight(f.width(), k169)); }},
        {"inactive: nothing", {640, 400}, {140, 40}, [](auto &f) { f.setActive(false); }, {640, 300},
         [](const QRect &f, QSize) { return f; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FittedWindow fitted(QRect(QPoint(40, 30), c.start), c.minimum);
        fitted.fitter.setActive(true);
        // Modes are set before the slot is reported, so the scheduled fit finds them in place.
        c.modes(fitted.fitter);
        fitted.fitter.updateSlot(c.slot, k169);
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.frameGeometry(), c.expected(fitted.startFrame, fitted.minimumFrame()));
    }
}

TEST(PreviewWindowFitter, AFittedWindowIsLeftAloneUntilItOrTheRatioMoves)
{
    FittedWindow fitted({100, 50, 640, 400});
    fitted.fitter.setActive(true);
    fitted.fitter.updateSlot({640, 300}, k169);
    ASSERT_TRUE(fitted.settle());
    ASSERT_EQ(fitted.window.height(), 460);
    // The remembered size is that of the frame, decorations included, and it is what later slot
    // reports are measured against.
    EXPECT_EQ(fitted.fitter.fittedWindowSize(), fitted.window.frameGeometry().size());
    // The layout answers with a slot of the right shape: nothing more to do.
    fitted.fitter.updateSlot({640, 360}, k169);
    ASSERT_TRUE(fitted.settle());
    EXPECT_EQ(fitted.window.height(), 460);
    // A 4:3 camera: 640 / (4/3) = 480, 120 more.
    fitted.fitter.updateSlot({640, 360}, 4.0 / 3.0);
    ASSERT_TRUE(fitted.settle());
    EXPECT_EQ(fitted.window.geometry(), QRect(100, 50, 640, 580));
}

TEST(PreviewWindowFitter, NoFitInFullScreenOrDuringALiveResize)
{
    {
        FittedWindow fitted({40, 30, 640, 400});
        fitted.window.showFullScreen();
        // The full-screen state can be reported before the new geometry arrives, so the width is
        // waited for too.
        ASSERT_TRUE(waitFor([&] { return fitted.window.isFullScreen() && fitted.window.width() > 640; }));
        ASSERT_TRUE(fitted.settle());
        const QRect full = fitted.window.geometry();
        fitted.fitter.setActive(true);
        fitted.fitter.updateSlot({full.width(), full.height() / 2}, k169);
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.geometry(), full);
    }
    {
        FittedWindow fitted({40, 30, 640, 400});
        fitted.fitter.setActive(true);
        // The gate stands for a live resize. It raises the minimum frame height to 516, the floor
        // of the full size class, which therefore has to be current here.
        fitted.fitter.beginGate();
        fitted.fitter.updateSlot({640, 300}, k169);
        fitted.fitter.fit();
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.frameGeometry().height(), 516); // only the drag floor moved it
        // The slot of 640 by 300 reported during the gate still stands, so its missing 60 is added
        // to the 516 left by the floor.
        fitted.fitter.endGate(); // the fit follows the end of the drag at once
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.frameGeometry().height(), 516 + 60);
    }
}

TEST(PreviewWindowFitter, AFitHeldBackRunsOnceTheWindowStandsStill)
{
    // Another's frame animation (a size-class grow or shrink): the fit waits for its end.
    {
        FittedWindow fitted({40, 30, 640, 400});
        fitted.fitter.setActive(true);
        ASSERT_TRUE(fitted.settle());
        auto *resize = new QPropertyAnimation(&fitted.window, "geometry", &fitted.window);
        resize->setDuration(150);
        resize->setEndValue(QRect(40, 30, 600, 400));
        resize->start(QAbstractAnimation::DeleteWhenStopped);
        // DeleteWhenStopped deletes the animation at its end, which clears the QPointer; that
        // serves as the end signal.
        QPointer<QPropertyAnimation> running(resize);
        // This slot belongs to the width the animation ends at; a fit before then would start from
        // a frame still in motion.
        fitted.fitter.updateSlot({600, 300}, k169);
        ASSERT_TRUE(waitFor([&] { return !running; }));
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.geometry(), QRect(40, 30, 600, 400 + 38)) << "600 / (16/9) = 337.5, 38 more";
    }
    // Its own animation: a rule given meanwhile applies after it.
    {
        FittedWindow fitted({40, 30, 300, 250});
        fitted.fitter.setActive(true);
        fitted.fitter.updateSlot({300, 100}, k169);
        // The rule has to arrive during the fitter's own animation, so its start is waited for
        // first.
        ASSERT_TRUE(waitFor([&] { return fitted.fitter.isAnimating(); }));
        fitted.fitter.setHeightForWidth(PreviewWindowFitter::stackedMiniRule(k169));
        fitted.fitter.fit();
        // One wait covers the running animation, the next a fit that follows from its end.
        ASSERT_TRUE(fitted.settle());
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.frameGeometry().height(), PreviewFitMath::stackedMiniHeight(fitted.window.frameGeometry().width(), k169));
    }
    // Waiting while told to (between two size classes), then fitting when asked.
    {
        FittedWindow fitted({40, 30, 640, 400});
        bool waits = true;
        fitted.fitter.setWaitsWhile([&] { return waits; });
        fitted.fitter.setActive(true);
        fitted.fitter.updateSlot({640, 300}, k169);
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.geometry(), QRect(40, 30, 640, 400));
        waits = false;
        // Clearing the flag tells the fitter nothing, so the fit has to be asked for.
        fitted.fitter.fit();
        ASSERT_TRUE(fitted.settle());
        EXPECT_EQ(fitted.window.geometry(), QRect(40, 30, 640, 460));
    }
}

TEST(PreviewWindowFitter, AWindowWithoutDecorationsIsFittedByItsContent)
{
    // The platform may still count a frame for a while after the decorations go.
    FittedWindow fitted({40, 30, 200, 300});
    WindowDecorations::setDecorated(&fitted.window, false);
    EXPECT_EQ(PreviewWindowFitter::currentFrame(&fitted.window), fitted.window.geometry());
    fitted.fitter.setActive(true);
    fitted.fitter.setSkipsFit(true);
    fitted.fitter.setHeightForWidth(PreviewWindowFitter::stackedMiniRule(k169));
    fitted.fitter.fit();
    ASSERT_TRUE(fitted.settle());
    // The rule gives (200 - 12) / (16/9) + 78 = 183.75, rounded to 184, and that becomes the
    // content height because there is no frame to subtract.
    EXPECT_EQ(fitted.window.geometry(), QRect(40, 30, 200, PreviewFitMath::stackedMiniHeight(200, k169)));
    WindowDecorations::setDecorated(&fitted.window, true);
    EXPECT_EQ(PreviewWindowFitter::currentFrame(&fitted.window), fitted.window.frameGeometry());
}

TEST(PreviewWindowFitter, DragFloorHoldsUntilCtrlThenTheSavedMinimumReturns)
{
    LogCapture log;
    struct Case {
        StationSizeClass sizeClass;
        QSize floor;
    };
    for (const Case &c : {Case{StationSizeClass::full, {460, 516}}, Case{StationSizeClass::compact, {480, 536}},
                          Case{StationSizeClass::mini, {480, 536}}}) {
        SCOPED_TRACE(int(c.sizeClass));
        // The gate takes its floor from this shared class, so it is set before beginGate() and put
        // back to full after the loop.
        CompactStation::setCurrentSizeClass(c.sizeClass);
        FittedWindow fitted({40, 30, 600, 600}, {140, 40});
        fitted.fitter.beginGate();
        EXPECT_TRUE(fitted.fitter.isGateRunning());
        EXPECT_EQ(fitted.minimumFrame(), c.floor);
        fitted.fitter.endGate();
        EXPECT_EQ(fitted.window.minimumSize(), QSize(140, 40));
    }
    CompactStation::setCurrentSizeClass(StationSizeClass::full);

    FittedWindow fitted({40, 30, 600, 600}, {140, 40});
    fitted.fitter.beginGate();
    ASSERT_EQ(fitted.minimumFrame(), QSize(460, 516));
    // No key event is sent: the fitter learns of Ctrl by asking its callback again while the gate
    // runs.
    fitted.modifiers = Qt::ControlModifier;
    ASSERT_TRUE(waitFor([&] { return fitted.window.minimumSize() == QSize(140, 40); }));
    EXPECT_TRUE(fitted.fitter.isGateUnlocked());
    fitted.modifiers = {};
    // Released again: the drag stays unlocked, and the line was written once.
    auto ticks = std::make_shared<int>(0);
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [ticks] { ++*ticks; });
    counter.start(20);
    ASSERT_TRUE(waitFor([&] { return *ticks >= 3; }));
    EXPECT_EQ(fitted.window.minimumSize(), QSize(140, 40));
    // count() compares whole messages, so the line has to be logged word for word.
    EXPECT_EQ(log.messages(QStringLiteral("camera")).count(QString::fromUtf8(PreviewWindowFitter::kUnlockLine)), 1);

    fitted.fitter.endGate();
    EXPECT_FALSE(fitted.fitter.isGateRunning());
    EXPECT_FALSE(fitted.fitter.isGateUnlocked());
    EXPECT_EQ(fitted.window.minimumSize(), QSize(140, 40));
}

TEST(PreviewWindowFitter, AMouseResizeRunsTheDragFloor)
{
    CompactStation::setCurrentSizeClass(StationSizeClass::full);
    FittedWindow fitted({40, 30, 600, 600}, {140, 40});
    QWindow *handle = fitted.window.windowHandle();
    ASSERT_NE(handle, nullptr);
    // Events go to the QWindow, near its bottom right corner. The press and the resize after it
    // start the gate together, without a call to beginGate().
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(590, 590));
    // 300 by 300 lies below the floor, so the gate has to push the frame back out to 460 by 516.
    fitted.window.resize(300, 300);
    ASSERT_TRUE(waitFor([&] { return fitted.fitter.isGateRunning(); }));
    EXPECT_EQ(fitted.minimumFrame(), QSize(460, 516));
    EXPECT_TRUE(waitFor([&] { return fitted.window.frameGeometry().size() == QSize(460, 516); }));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(450, 500));
    ASSERT_TRUE(waitFor([&] { return !fitted.fitter.isGateRunning(); }));
    EXPECT_EQ(fitted.window.minimumSize(), QSize(140, 40));
}

TEST(PreviewWindowFitter, GripShowsWhileCtrlIsHeldOverTheWindow)
{
    FittedWindow fitted({100, 100, 400, 300});
    // The content covers 100 to 499 across and 100 to 399 down, so (200, 200) is over the window
    // and (20, 20) is not.
    fitted.pointer = {200, 200};
    fitted.modifiers = Qt::ControlModifier;
    EXPECT_TRUE(waitFor([&] { return fitted.fitter.gripShown(); }, std::chrono::seconds(2)));
    fitted.modifiers = Qt::ControlModifier | Qt::MetaModifier;
    EXPECT_TRUE(waitFor([&] { return !fitted.fitter.gripShown(); }, std::chrono::seconds(2)));
    fitted.modifiers = Qt::ControlModifier;
    ASSERT_TRUE(waitFor([&] { return fitted.fitter.gripShown(); }, std::chrono::seconds(2)));
    fitted.pointer = {20, 20};
    EXPECT_TRUE(waitFor([&] { return !fitted.fitter.gripShown(); }, std::chrono::seconds(2)));
    fitted.pointer = {200, 200};
    ASSERT_TRUE(waitFor([&] { return fitted.fitter.gripShown(); }, std::chrono::seconds(2)));
    // stopGrip() hides the grip at once, although Ctrl and the pointer are still in place, so the
    // check follows without a wait.
    fitted.fitter.stopGrip();
    EXPECT_FALSE(fitted.fitter.gripShown());
}

} // namespace
