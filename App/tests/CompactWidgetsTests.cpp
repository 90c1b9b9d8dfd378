/*
 * Tests the compact station's small widgets and size arithmetic against a virtual camera and
 * microphone. The geometry tests run tables of window sizes through static calculations. The fog
 * tests lay a FogReveal over a plain widget and follow it from the capture session's state to the
 * fog's visibility, scale and log lines. Capture work is awaited, whereas the reactions of the fog
 * and the meter are polled with waitFor. A reveal whose safety check may still be running is ended
 * through release.
 */
#include "CameraStation/Compact/FogLayer.h"
#include "CameraStation/Compact/FogReveal.h"
#include "CameraStation/Compact/LiveAudioLevelMeter.h"
#include "CameraStation/Compact/MiniPictureSize.h"
#include "CameraStation/Compact/MiniStationBarGeometry.h"

#include <QuilCaptureKit/AudioLevelMeterView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Virtual = CaptureController::VirtualDevices;

// Both steps are awaited in turn, so the session has been configured and started when this
// returns. Without the second argument no microphone is named, which is enough for the fog tests.
void startVirtualCapture(CaptureController &capture, std::optional<QString> microphone = std::nullopt)
{
    await(capture.configure(CaptureDeviceDiscovery::virtualCameraID(), std::move(microphone), QStringLiteral("high"),
                            CaptureSize{320, 240}, 30.0));
    await(capture.start());
}

// Keeps the camera entries that contain the prefix, so comparing the whole list also shows that no
// other live-view line was written.
QStringList fogLines(const LogCapture &log)
{
    return log.messages(QStringLiteral("camera")).filter(QStringLiteral("Live view: "));
}

// A cancelled safety check unwinds on the next turn of the event loop: let it,
// before the test process ends.
void release(std::unique_ptr<FogReveal> &reveal)
{
    reveal.reset();
    QCoreApplication::processEvents();
}

// The desktop is not asked: the test decides.
struct Motion {
    ReduceMotion reduce{ReduceMotion::Desktop::Ignore};
    explicit Motion(bool reduced) { reduce.setSettingValue(reduced); }
};

} // namespace

TEST(MiniPictureSize, FollowsTheStripAndThePicturesAspect)
{
    constexpr qreal wide = 16.0 / 9.0;
    struct Case {
        const char *name;
        QSizeF window;
        qreal aspect;
        bool stacked;
        QSizeF picture;
    };
    // The expected pictures keep width = height × aspect, rounded to whole units. In the first row
    // 60 × 16 / 9 = 106.7 becomes 107; in the 200 × 300 stacked row a width of 188 gives 188 × 9 /
    // 16 = 105.75, so 106. With 80 high the height stops at 10, and 17.8 becomes 18.
    const Case cases[] = {
        {"side by side 420 × 72", {420, 72}, wide, false, {107, 60}},
        {"side by side, narrow: room for the controls first", {200, 200}, wide, false, {97, 55}},
        {"side by side, tiny: at least 10 wide", {100, 20}, wide, false, {10, 6}},
        {"stacked 200 × 300", {200, 300}, wide, true, {188, 106}},
        {"stacked, only 80 high", {200, 80}, wide, true, {18, 10}},
        {"stacked, height-bound", {240, 150}, wide, true, {128, 72}},
        {"an aspect of 0 counts as 0.1", {200, 300}, 0, true, {22, 222}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MiniPictureSize::forWindow(c.window, c.aspect, c.stacked), c.picture);
    }
}

TEST(FogLayer, CaptionOnlyWhenLargeEnoughAndClicksPassThrough)
{
    // Both limits are inclusive and both must be met: 139 wide fails despite its height, 69 high
    // fails despite its width, and 140 × 70 just passes.
    EXPECT_FALSE(FogLayer::captionFits({139, 200}));
    EXPECT_FALSE(FogLayer::captionFits({300, 69}));
    EXPECT_TRUE(FogLayer::captionFits({140, 70}));
    EXPECT_DOUBLE_EQ(FogLayer::captionPointSize(100), 11);
    EXPECT_DOUBLE_EQ(FogLayer::captionPointSize(200), 12);
    EXPECT_DOUBLE_EQ(FogLayer::captionPointSize(900), 15);
    // Blob 1 starts at the centre's right-hand swing: sin(0) = 0, cos(0) = 1.
    EXPECT_EQ(FogLayer::blobOffset(0, 0, {400, 300}), QPointF(0, 72));

    QWidget view;
    view.resize(320, 180);
    auto *button = new QPushButton(QStringLiteral("Start"), &view);
    button->setGeometry(100, 70, 120, 40);
    CaptureController capture(Virtual::Listed);
    Motion motion(true);
    auto revealed = std::make_unique<FogReveal>(&view, &capture, QStringLiteral("Starting camera…"), Clock::system(), motion.reduce);
    FogReveal &reveal = *revealed;
    view.show();
    EXPECT_TRUE(reveal.fog()->isVisible());
    EXPECT_EQ(reveal.fog()->geometry(), view.rect());
    EXPECT_TRUE(reveal.fog()->showsCaption());
    // The button's centre, (159, 89), lies under the fog, which covers the whole view. Finding the
    // button there shows that the lookup goes through the fog.
    EXPECT_EQ(view.childAt(button->geometry().center()), button);
    // Under Reduce Motion the blobs stand still and nothing swells.
    EXPECT_FALSE(reveal.fog()->isDriftTimerRunning());
    reveal.fog()->setPresence(0.5);
    EXPECT_DOUBLE_EQ(reveal.fog()->scale(), 1.0);
    // One unit below the caption's minimum width, with the height still ample: the fog has to
    // follow the view's new size for the caption to go.
    view.resize(139, 180);
    EXPECT_FALSE(reveal.fog()->showsCaption());
    release(revealed);
}

TEST(FogReveal, ARunningSessionShowsNoFogAndLogsNothing)
{
    LogCapture log;
    CaptureController capture(Virtual::Listed);
    startVirtualCapture(capture);
    QWidget view;
    view.resize(320, 180);
    Motion motion(false);
    // The session already runs when the reveal is made, so the reveal has to read the state itself
    // instead of waiting for a change. No safety check starts, so a plain local will do without
    // release.
    FogReveal reveal(&view, &capture, std::nullopt, Clock::system(), motion.reduce);
    view.show();
    EXPECT_FALSE(reveal.fog()->isVisible());
    EXPECT_FALSE(reveal.isSafetyCheckRunning());
    EXPECT_TRUE(fogLines(log).isEmpty());
    await(capture.stop());
}

TEST(FogReveal, LiftsWhenTheSessionRunsAndComesBackWhenItStops)
{
    LogCapture log;
    CaptureController capture(Virtual::Listed);
    QWidget view;
    view.resize(320, 180);
    Motion motion(false);
    auto revealed = std::make_unique<FogReveal>(&view, &capture, QStringLiteral("Starting camera…"), Clock::system(), motion.reduce);
    FogReveal &reveal = *revealed;
    view.show();
    EXPECT_TRUE(reveal.fog()->isVisible());
    EXPECT_TRUE(reveal.fog()->isDriftTimerRunning());
    EXPECT_TRUE(reveal.isSafetyCheckRunning());

    startVirtualCapture(capture);
    ASSERT_TRUE(waitFor([&] { return reveal.isRunning(); }, 5s));
    EXPECT_EQ(fogLines(log), QStringList{QStringLiteral("Live view: fog clearing")});
    // On its way out the fog swells while it fades.
    ASSERT_TRUE(waitFor([&] { return reveal.fog()->scale() > 1.05; }, 5s));
    ASSERT_TRUE(waitFor([&] { return !reveal.fog()->isVisible(); }, 5s));
    EXPECT_FALSE(reveal.fog()->isDriftTimerRunning());
    EXPECT_FALSE(reveal.isSafetyCheckRunning());

    await(capture.stop());
    // Visible alone is not enough, since a fog that is still fading in is visible too; a presence
    // of 1.0 marks its full return.
    ASSERT_TRUE(waitFor([&] { return reveal.fog()->isVisible() && reveal.fog()->presence() == 1.0; }, 5s));
    EXPECT_TRUE(reveal.isSafetyCheckRunning());
    EXPECT_EQ(fogLines(log).size(), 1);
    release(revealed);
}

TEST(FogReveal, TheSafetyCheckClearsAFogThatMissedTheChange)
{
    LogCapture log;
    ManualClock clock;
    CaptureController capture(Virtual::Listed);
    QWidget view;
    view.resize(320, 180);
    Motion motion(true);
    auto revealed = std::make_unique<FogReveal>(&view, &capture, std::nullopt, clock, motion.reduce);
    FogReveal &reveal = *revealed;
    view.show();
    // The safety check must be asleep on the manual clock before time is advanced; otherwise its
    // wait could begin after the advance and the two seconds below would not add up.
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }, 5s));
    {
        // The session runs, but the fog hears nothing of it.
        QSignalBlocker silence(&capture);
        startVirtualCapture(capture);
    }
    EXPECT_FALSE(reveal.isRunning());
    // 1900 ms is short of the check's time and must change nothing; the next 100 ms complete 2000
    // ms and let it act.
    clock.advance(1900ms);
    EXPECT_TRUE(fogLines(log).isEmpty());
    clock.advance(100ms);
    ASSERT_TRUE(waitFor([&] { return reveal.isRunning(); }, 10s));
    EXPECT_EQ(fogLines(log), (QStringList{QStringLiteral("Live view: fog cleared by safety check"),
                                          QStringLiteral("Live view: fog clearing")}));
    // Reduce Motion: a plain 0.3 s fade.
    EXPECT_TRUE(waitFor([&] { return !reveal.fog()->isVisible(); }, 3s));
    await(capture.stop());
    release(revealed);
}

TEST(LiveAudioLevelMeter, ShowsTheMicrophoneLevelInTwentySegments)
{
    CaptureController capture(Virtual::Listed);
    LiveAudioLevelMeter meter(&capture);
    EXPECT_EQ(meter.meter()->segmentCount(), 20);
    meter.resize(400, 12);
    EXPECT_EQ(meter.meter()->segmentCount(), 20);
    startVirtualCapture(capture, CaptureDeviceDiscovery::virtualMicrophoneID());
    // The wait below reads both levels in one condition because a live level can change between
    // reads, and asks for more than 0 because two idle meters would also agree.
    capture.startAudioLevelMeter();
    // The virtual microphone plays a tone.
    EXPECT_TRUE(waitFor([&] { return capture.audioLevel() > 0 && meter.meter()->level() == capture.audioLevel(); }, 10s));
    capture.stopAudioLevelMeter();
    await(capture.stop());
}

TEST(MiniStationBarGeometry, SideBySideAndStackedArrangements)
{
    struct Case {
        const char *name;
        MiniStationBarGeometry geometry;
        QRectF picture;
        QRectF column;
        QRectF otherEnd;
        qreal fontSize;
        qreal meterHeight;
        qreal verticalMargin;
        bool readyLine;
    };
    // Side by side, a picture 107 wide gets an area of 112 after an edge of 6, so the column
    // starts at 118 and ends at 420 − 14 = 406; on the right the same widths are mirrored. In
    // these rows the font is 0.24 of the height (72 gives 17.28), held between 11 and 18. Stacked,
    // 6 + 106 = 112 leaves the column 300 − 112 = 188.
    const Case cases[] = {
        {"72 high, picture left", MiniStationBarGeometry::sideBySide({420, 72}, 107, false), {6, 0, 112, 72},
         {118, 0, 288, 72}, {406, 0, 0, 72}, 17.28, 8.64, 10, true},
        {"72 high, picture right", MiniStationBarGeometry::sideBySide({420, 72}, 107, true), {302, 0, 112, 72},
         {14, 0, 288, 72}, {14, 0, 0, 72}, 17.28, 8.64, 10, true},
        {"tall: the largest font", MiniStationBarGeometry::sideBySide({420, 200}, 107, false), {6, 0, 112, 200},
         {118, 0, 288, 200}, {406, 0, 0, 200}, 18, 24, 24, true},
        {"no room for the ready line", MiniStationBarGeometry::sideBySide({186, 40}, 107, false), {6, 0, 112, 40},
         {118, 0, 54, 40}, {172, 0, 0, 40}, 11, 8, 10, false},
        {"stacked, picture on top", MiniStationBarGeometry::stacked({200, 300}, 106, false), {0, 6, 200, 106},
         {0, 112, 200, 188}, {0, 300, 200, 0}, 17.28, 8, 8, true},
        {"stacked, picture at the bottom", MiniStationBarGeometry::stacked({200, 300}, 106, true), {0, 188, 200, 106},
         {0, 0, 200, 188}, {0, 0, 200, 0}, 17.28, 8, 8, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.geometry.pictureArea, c.picture);
        EXPECT_EQ(c.geometry.column, c.column);
        EXPECT_EQ(c.geometry.otherEnd, c.otherEnd);
        EXPECT_DOUBLE_EQ(c.geometry.fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(c.geometry.meterHeight, c.meterHeight);
        EXPECT_DOUBLE_EQ(c.geometry.verticalMargin, c.verticalMargin);
        EXPECT_EQ(c.geometry.showsReadyLine(), c.readyLine);
    }
    EXPECT_DOUBLE_EQ(MiniStationBarGeometry::stacked({200, 300}, 106, false).horizontalMargin, 12);
    // The room is what the picture leaves of the width, less another 20: 420 − 107 − 20 = 293.
    EXPECT_DOUBLE_EQ(MiniStationBarGeometry::sideBySide({420, 72}, 107, false).room, 293);
}
