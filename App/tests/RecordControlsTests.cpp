/*
 * Tests the preview's aspect ratio and the record buttons of the station. The ratio and the
 * mapping from engine flags to state and look are checked as plain tables, without a widget. The
 * last test then drives the real widget with a virtual camera session and counts the callbacks it
 * fires, so the same looks are seen again as the engine moves from idle to running, to recording
 * and back.
 */
#include "CameraStation/Window/PreviewRatio.h"
#include "CameraStation/Window/RecordControls.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilTestSupport/WaitFor.h>

#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using State = RecordControls::State;

namespace {

QCoro::Task<> runVirtualSession(CaptureController &capture)
{
    // Starting has to wait for the configuration, so the two steps are awaited in turn.
    co_await capture.configure(CaptureDeviceDiscovery::virtualCameraID(), CaptureDeviceDiscovery::virtualMicrophoneID(),
                               QStringLiteral("high"), CaptureSize{160, 120}, 15.0);
    co_await capture.start();
}

// False if the window did not become active in time. Key presses reach shortcuts only in an active
// window, so callers assert on this.
bool showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Through the window system, as a real key press comes, so shortcuts see it.
void pressSpace(QWidget &window)
{
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
}

} // namespace

// A size is used as width over height, so 1080x1920 gives 0.5625. A zero height, no size and
// nothing applied fall back to 16:9; 640x0 must not end in a division by zero.
TEST(PreviewRatio, IsTheAppliedSizeOrSixteenByNine)
{
    struct Case {
        std::optional<CaptureSize> size;
        bool applied;
        double aspect;
    };
    const Case cases[] = {
        {CaptureSize{1280, 720}, true, 1280.0 / 720.0},
        {CaptureSize{1080, 1920}, true, 0.5625},
        {CaptureSize{640, 0}, true, 16.0 / 9.0},
        {std::nullopt, true, 16.0 / 9.0},
        {std::nullopt, false, 16.0 / 9.0},
    };
    for (const Case &c : cases) {
        std::optional<CaptureApplied> applied;
        if (c.applied) {
            applied.emplace();
            applied->size = c.size;
        }
        SCOPED_TRACE(c.size ? c.size->label().toStdString() : std::string(c.applied ? "no size" : "nothing applied"));
        EXPECT_DOUBLE_EQ(previewRatio(applied), c.aspect);
    }
}

// Recording wins over the session flag: with recording true the state is the same whether the
// session runs or not. Only with both false is the button disabled and dimmed to 0.45.
TEST(RecordControls, StatesAndTheirLooks)
{
    struct Case {
        bool recording;
        bool sessionRunning;
        State state;
        RecordControls::Look look;
    };
    const Case cases[] = {
        {true, true, State::recording, {QStringLiteral("Stop"), QStringLiteral("stop.fill"), true, 1.0}},
        {true, false, State::recording, {QStringLiteral("Stop"), QStringLiteral("stop.fill"), true, 1.0}},
        {false, true, State::ready, {QStringLiteral("Start"), QStringLiteral("record.circle"), true, 1.0}},
        {false, false, State::waiting, {QStringLiteral("Start"), QStringLiteral("record.circle"), false, 0.45}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "recording " << c.recording << " running " << c.sessionRunning);
        EXPECT_EQ(RecordControls::stateFor(c.recording, c.sessionRunning), c.state);
        EXPECT_EQ(RecordControls::lookFor(c.state), c.look);
    }
}

// Through the widget on the virtual camera: waiting, ready, a take, and back.
TEST(RecordControls, FollowTheCaptureEngineAndRunTheStationsActions)
{
    CaptureController capture(CaptureController::VirtualDevices::Listed);
    int toggles = 0;
    int cancels = 0;
    QWidget window;
    // The window is the parent and owns the controls. It is declared after the counters and the
    // capture, so it goes before the things its callbacks refer to.
    auto *controls = new RecordControls(capture, [&] { ++toggles; }, [&] { ++cancels; }, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(controls);
    ASSERT_TRUE(showActive(window));
    QPushButton *main = controls->mainButton();
    QPushButton *cancel = controls->cancelButton();
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(main->graphicsEffect());
    ASSERT_NE(opacity, nullptr);

    // Waiting: dimmed, deaf to clicks and to the space bar; no Cancel.
    EXPECT_EQ(controls->state(), State::waiting);
    EXPECT_EQ(main->text(), QStringLiteral("Start"));
    EXPECT_FALSE(main->isEnabled());
    EXPECT_DOUBLE_EQ(opacity->opacity(), 0.45);
    EXPECT_TRUE(cancel->isHidden());
    // The count is checked after the session has started, so a click or key delivered late would
    // still show up as a toggle.
    QTest::mouseClick(main, Qt::LeftButton);
    pressSpace(window);
    QCoreApplication::processEvents();

    await(runVirtualSession(capture));
    ASSERT_TRUE(capture.isSessionRunning());
    EXPECT_EQ(toggles, 0) << "nothing reached the station while the session was not running";

    // Ready: the space bar toggles.
    EXPECT_EQ(controls->state(), State::ready);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_DOUBLE_EQ(opacity->opacity(), 1.0);
    EXPECT_TRUE(cancel->isHidden());
    pressSpace(window);
    ASSERT_TRUE(waitFor([&] { return toggles == 1; }));

    // Recording: "Stop" and, after it, Cancel.
    QTemporaryDir dir;
    bool finished = false;
    // The recording state is expected at once, without waiting; the callback fires later, when the
    // file is finished, and is waited for after stopRecording().
    capture.startRecording(dir.filePath(QStringLiteral("take.mp4")),
                           [&](const QString &, const std::optional<PlatformError> &) { finished = true; });
    EXPECT_EQ(controls->state(), State::recording);
    EXPECT_EQ(main->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_LT(controls->layout()->indexOf(main), controls->layout()->indexOf(cancel)) << "Cancel follows the main button";
    // The callbacks here just count and do not touch the capture. Cancel leaves the toggles at 1,
    // the main button takes them to 2, and the recording still runs until it is stopped below.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    QTest::mouseClick(main, Qt::LeftButton);
    EXPECT_EQ(toggles, 2);

    capture.stopRecording();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(controls->state(), State::ready);
    EXPECT_EQ(main->text(), QStringLiteral("Start"));
    EXPECT_TRUE(cancel->isHidden());
    await(capture.stop());
}
