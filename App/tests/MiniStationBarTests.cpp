/*
 * Drives the small station bar against a real model and a virtual camera, and checks what the user
 * sees: button text and state, the status shown, the layout and the dimming. Capture changes reach
 * the bar through the event loop, so those tests wait for a visible effect before checking the
 * rest. Layout and dimming are checked right after the call that changes them.
 */
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/LiveElapsedText.h"
#include "CameraStation/Compact/MiniStationBar.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilTestSupport/WaitFor.h>

#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Lists virtual devices, so the tests need no camera on the machine.
CameraStationModel::Setup virtualSetup()
{
    CameraStationModel::Setup setup;
    setup.virtualDevices = CaptureController::VirtualDevices::Listed;
    return setup;
}

// Each step is awaited, because the start relies on a finished configuration. The capture is
// running on return, but the bar may not show it yet.
void startVirtualCapture(CaptureController &capture)
{
    await(capture.configure(CaptureDeviceDiscovery::virtualCameraID(), std::nullopt, QStringLiteral("high"),
                            CaptureSize{320, 240}, 30.0));
    await(capture.start());
}

MiniStationBar::Arrangement strip()
{
    MiniStationBar::Arrangement arrangement;
    arrangement.thumbnailWidth = 107;
    arrangement.thumbnailHeight = 60;
    arrangement.readyText = QStringLiteral("System Ready…");
    return arrangement;
}

// Returns the first of the three status widgets that is on screen, or null. A child counts as
// visible only while its window is shown, so the bar needs show() before this is called.
QWidget *shownStatus(MiniStationBar &bar)
{
    for (QWidget *candidate : {static_cast<QWidget *>(bar.findChild<LiveElapsedText *>()),
                               bar.findChild<QWidget *>(QStringLiteral("miniReadyText")),
                               bar.findChild<QWidget *>(QStringLiteral("miniReadyStrip"))}) {
        if (candidate && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

} // namespace

TEST(MiniStationBar, TheButtonWaitsForTheCameraThenStartsAndStopsTakes)
{
    CameraStationModel model(virtualSetup());
    MiniStationBar bar(&model, strip(), [] {});
    bar.resize(420, 72);
    bar.show();
    QPushButton *button = bar.button();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(bar.buttonOpacity(), 0.45);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Waiting for the camera"));
    EXPECT_EQ(button->text(), QStringLiteral("Start"));
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::Key_Space));
    button->click(); // disabled: nothing happens
    EXPECT_FALSE(model.capture().isRecording());

    CaptureController &capture = model.capture();
    startVirtualCapture(capture);
    // The button follows the capture's state with a delay, so this waits up to five seconds
    // instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return button->isEnabled(); }, 5s));
    EXPECT_DOUBLE_EQ(bar.buttonOpacity(), 1.0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Start recording (space bar)"));
    ASSERT_NE(shownStatus(bar), nullptr);
    EXPECT_EQ(shownStatus(bar)->objectName(), QStringLiteral("miniReadyText"));
    EXPECT_EQ(qobject_cast<QLabel *>(shownStatus(bar))->text(), QStringLiteral("System Ready…"));

    // A take shows the elapsed time in place of the ready line.
    QTemporaryDir folder;
    // Set by the recording's own callback. The end of the take is awaited on this and on the
    // button together, so their order doesn't matter.
    bool finished = false;
    capture.startRecording(folder.filePath(QStringLiteral("take.mov")),
                           [&](const QString &, const std::optional<PlatformError> &) { finished = true; });
    ASSERT_TRUE(waitFor([&] { return button->text() == QStringLiteral("Stop"); }, 5s));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Stop recording (space bar)"));
    EXPECT_TRUE(button->isEnabled());
    // The cast gives null if the ready line is still the visible status, which the next check
    // reports.
    auto *elapsed = qobject_cast<LiveElapsedText *>(shownStatus(bar));
    ASSERT_NE(elapsed, nullptr);
    EXPECT_EQ(elapsed->text(), model.elapsedText());
    EXPECT_TRUE(await(capture.stopRecordingAndWait(5)));
    EXPECT_TRUE(waitFor([&] { return finished && button->text() == QStringLiteral("Start"); }, 5s));
    // Checked again because QPushButton drops its shortcut whenever its text is set, and the text
    // has gone to "Stop" and back.
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::Key_Space));
    await(capture.stop());
}

TEST(MiniStationBar, WithoutRoomTheReadyLineBecomesAStripThatKeepsItsText)
{
    CameraStationModel model(virtualSetup());
    MiniStationBar bar(&model, strip(), [] {});
    bar.resize(186, 40); // 186 − 107 − 20 = 59 points for the controls
    bar.show();
    QWidget *status = shownStatus(bar);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->objectName(), QStringLiteral("miniReadyStrip"));
    EXPECT_EQ(status->height(), 1);
    EXPECT_EQ(status->toolTip(), QStringLiteral("System Ready…"));
    // One point wider leaves 187 − 107 − 20 = 60 points, which is just enough for the text, so the
    // limit lies between 59 and 60.
    bar.resize(187, 40);
    EXPECT_EQ(shownStatus(bar)->objectName(), QStringLiteral("miniReadyText"));
}

TEST(MiniStationBar, ADoubleClickOnThePictureAsksForTheSwapOnce)
{
    CameraStationModel model(virtualSetup());
    int swaps = 0;
    MiniStationBar bar(&model, strip(), [&] { ++swaps; });
    bar.resize(420, 72);
    bar.show();
    // The picture area takes the bar's full height of 72, not just the thumbnail's 60, so the
    // double-click works above and below the picture too.
    EXPECT_EQ(bar.pictureArea()->geometry(), QRect(6, 0, 112, 72));
    EXPECT_EQ(bar.pictureArea()->toolTip(), QStringLiteral("Double-click to move the picture to the other side"));
    QTest::mouseDClick(bar.pictureArea(), Qt::LeftButton);
    EXPECT_EQ(swaps, 1);
    // The free end has no size: a double-click there does nothing.
    EXPECT_EQ(bar.otherEnd()->width(), 0);
    QTest::mouseDClick(bar.otherEnd(), Qt::LeftButton);
    EXPECT_EQ(swaps, 1);

    MiniStationBar::Arrangement stacked = strip();
    stacked.stacked = true;
    stacked.pictureAtBottom = true;
    bar.setArrangement(stacked);
    bar.resize(200, 300);
    // Stacked, the area spans the full width of 200 and is as high as the thumbnail. At the bottom
    // it keeps a gap of 6: 300 − 60 − 6 = 234.
    EXPECT_EQ(bar.pictureArea()->geometry(), QRect(0, 234, 200, 60));
    EXPECT_EQ(bar.pictureArea()->toolTip(), QStringLiteral("Double-click to move the picture to the other end"));
}

TEST(MiniStationBar, WhileThePictureCrossesTheControlsDimButStayUsable)
{
    CameraStationModel model(virtualSetup());
    MiniStationBar::Arrangement crossing = strip();
    crossing.crossing = true;
    MiniStationBar bar(&model, crossing, [] {});
    bar.resize(420, 72);
    bar.show();
    EXPECT_DOUBLE_EQ(bar.controlsOpacity(), 0.35);
    // The dimming is done by a graphics effect alone. The controls themselves stay enabled, so a
    // take can still be stopped while the picture moves.
    EXPECT_TRUE(bar.controls()->graphicsEffect()->isEnabled());
    EXPECT_TRUE(bar.controls()->isEnabled());
    bar.setArrangement(strip());
    EXPECT_DOUBLE_EQ(bar.controlsOpacity(), 1.0);
    // The effect stays attached and is merely switched off, so it can be used again for the next
    // crossing.
    EXPECT_FALSE(bar.controls()->graphicsEffect()->isEnabled());
}

TEST(LiveElapsedText, ShowsTheModelsElapsedTimePlainly)
{
    CameraStationModel model(virtualSetup());
    LiveElapsedText text(&model);
    // The text is right from construction, before any event loop turn or update from the model.
    EXPECT_EQ(text.text(), model.elapsedText());
    EXPECT_EQ(text.textFormat(), Qt::PlainText);
}
