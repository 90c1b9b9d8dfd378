/*
 * Drives a CameraStationModel through its life: start, a recorded take, stop and a second start,
 * with the clock, status panel, observers and capture session checked along the way.
 * StationFixture supplies the model together with the defaults, clock, jobs and camera status it
 * works on. Coroutines are run to their end with await(), effects that arrive later are polled
 * with waitFor(), and what a call must do before it returns is checked on the next line. Log lines
 * serve as evidence for decisions that leave no other trace, so their wording is part of what is
 * checked.
 */
#include "StationFixture.h"

#include "Common/PipelineProvider.h"
#include "CameraStation/StatusPanel/VideoStatusPanelController.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "CameraStation/StatusPanel/VideoStatusPart.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QLabel>
#include <QTest>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <future>
#include <memory>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Matches a whole message, not a part of one, because QStringList::contains compares complete
// entries. A changed word or flag in the logged line therefore fails the check.
bool contains(const LogCapture &log, const char *category, const QString &line)
{
    return log.messages(QString::fromLatin1(category)).contains(line);
}

} // namespace

// The seconds become a whole number of tenths before they are split into fields, so a carry runs
// through all of them: 59.94 gives 599 tenths and "00:00:59.9", while 59.96 gives 600 and
// "00:01:00.0", never "00:00:60.0". Negative time shows as zero.
TEST(CameraStationModel, ElapsedTimeIsCountedInWholeTenths)
{
    const std::pair<double, const char *> cases[] = {
        {0, "00:00:00.0"},       {5.34, "00:00:05.3"},    {59.94, "00:00:59.9"}, {59.96, "00:01:00.0"},
        {60, "00:01:00.0"},      {3599.96, "01:00:00.0"}, {3725.3, "01:02:05.3"}, {-2, "00:00:00.0"},
        {36000.05, "10:00:00.1"},
    };
    for (const auto &[seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(CameraStationModel::elapsedTextFor(seconds), QString::fromLatin1(text));
    }
}

// Everything start() installs must be gone when stop() returns, and the same model must then be
// able to start again. The checks after stop() do not wait, so taking things down later would fail
// here.
TEST(CameraStationModel, StartInstallsTheClockAndPanelAndStopTakesThemAway)
{
    StationFixture s;
    s.f.defaults.remove(QStringLiteral("prefShowVideoStatusWindow")); // missing: the panel is wanted
    s.set("prefInterfaceWithQuil", true);
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Starting…"));
    EXPECT_EQ(s.model->elapsedText(), QStringLiteral("00:00:00.0"));
    LogCapture log;

    await(s.model->start());
    const QString identity = QString::number(s.model->identity());
    // The flags in this line describe the model as start() found it: panel=false is logged
    // although the panel exists by the time start() has finished.
    EXPECT_TRUE(contains(log, "camera", QStringLiteral("start() model ") + identity + QStringLiteral(" stopped=false panel=false")));
    EXPECT_EQ(s.model->pipelineDescription(), PipelineProvider::select(s.f.defaults).descriptionText);
    EXPECT_FALSE(s.model->isStopped());
    ASSERT_TRUE(s.model->elapsedTimer());
    EXPECT_TRUE(s.model->elapsedTimer()->isActive());
    // One tick per 100 ms matches the tenths in the displayed time.
    EXPECT_EQ(s.model->elapsedTimer()->interval(), 100);
    ASSERT_TRUE(s.model->statusPanel());
    VideoStatusPanelWindow *panel = s.model->statusPanel()->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Video Status"));
    EXPECT_TRUE(panel->isHintTimerRunning());
    // The panel already counts as visible while it may still be transparent, so full opacity is
    // waited for separately.
    EXPECT_TRUE(waitFor([&] { return panel->windowOpacity() == 1; })) << "revealed after its first layout";
    EXPECT_EQ(s.model->bus().observers().size(), StationBus::kListenedNames.size()) << "the bus listens";

    // Gives stop() a name to clear; without it, the nullopt check below could pass with nothing
    // done.
    s.cameraStatus.setCameraName(QStringLiteral("Virtual Camera"));
    s.model->stop();
    EXPECT_TRUE(s.model->isStopped());
    EXPECT_EQ(s.model->elapsedTimer(), nullptr);
    EXPECT_EQ(s.model->statusPanel(), nullptr);
    EXPECT_EQ(s.cameraStatus.cameraName(), std::nullopt);
    EXPECT_EQ(s.model->deviceObserverCount(), 0);
    EXPECT_EQ(s.model->keyMonitor(), nullptr);
    EXPECT_TRUE(s.model->bus().observers().empty());

    // A stopped model starts again and installs everything afresh.
    await(s.model->start());
    // The same identity with stopped=true shows that this is the old model restarting, and that
    // the line is written before the stopped flag is reset.
    EXPECT_TRUE(contains(log, "camera", QStringLiteral("start() model ") + identity + QStringLiteral(" stopped=true panel=false")));
    EXPECT_TRUE(s.model->elapsedTimer());
    EXPECT_TRUE(s.model->statusPanel());
    s.model->stop();
}

// start() suspends while capture is set up, and the world can change meanwhile. After resuming it
// has to look at both the stopped flag and the token before installing anything; the two cases set
// one of them each.
TEST(CameraStationModel, AStartStoppedOrCancelledWhileCaptureIsSetUpInstallsNothing)
{
    struct Case {
        const char *name;
        bool stop;   // the model is stopped during the set-up
        bool cancel; // the task running the start is cancelled during it
        const char *line;
    };
    const Case cases[] = {
        {"stopped", true, false, "start() abandoned after capture setup: stopped=true cancelled=false"},
        {"cancelled", false, true, "start() abandoned after capture setup: stopped=false cancelled=true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StationFixture s;
        s.set("prefInterfaceWithQuil", true);
        s.f.defaults.remove(QStringLiteral("prefShowVideoStatusWindow"));
        // The capture engine's queue is held: the set-up cannot finish until it is let go.
        auto gate = std::make_shared<std::promise<void>>();
        // A shared_future can be copied, so the lambda keeps its own handle to the gate while it
        // waits on the work queue.
        std::shared_future<void> released = gate->get_future().share();
        // The blocking job has to be queued before start() is called, or the set-up could get
        // ahead of it and finish.
        QCoro::Task<> held = s.model->capture().onWorkQueue([released] { released.wait(); });
        LogCapture log;

        CancelToken token;
        QCoro::Task<> starting = s.model->start(token);
        // Proves that the stop or cancel below really lands in the middle of the start and not
        // after it.
        EXPECT_FALSE(starting.isReady()) << "the start waits for the capture set-up";
        if (c.stop)
            s.model->stop();
        if (c.cancel)
            token.cancel();
        // The gate must open before either await: both tasks depend on the queue, which stays
        // blocked until the promise is fulfilled.
        gate->set_value();
        await(std::move(held));
        await(std::move(starting));

        EXPECT_TRUE(contains(log, "camera", QString::fromUtf8(c.line)));
        EXPECT_EQ(s.model->elapsedTimer(), nullptr);
        EXPECT_EQ(s.model->statusPanel(), nullptr);
        EXPECT_EQ(s.model->keyMonitor(), nullptr);
        EXPECT_EQ(s.model->deviceObserverCount(), 0);
        EXPECT_TRUE(s.model->bus().observers().empty());
        // Abandoning the start is not enough, since the set-up itself ran to its end; the session
        // must be shut down too.
        EXPECT_FALSE(s.model->capture().isSessionRunning()) << "the session set up meanwhile is stopped again";
    }
}

// Time comes from the fixture's clock, so a minute passes at once. Advancing by 59960 ms gives
// 59.96 s, which rounds to 600 tenths and shows as a full minute. The text changes some time after
// the advance, hence the wait.
TEST(CameraStationModel, TheElapsedClockShowsTheRunningTake)
{
    StationFixture s;
    s.runCapture();
    await(s.model->start());
    ASSERT_TRUE(s.recordTake());
    s.clock.advance(59960ms);
    EXPECT_TRUE(waitFor([&] { return s.model->elapsedText() == QStringLiteral("00:01:00.0"); }))
        << s.model->elapsedText().toStdString();
    s.model->stopRecording(QStringLiteral("test"));
    ASSERT_TRUE(s.ended());
    EXPECT_TRUE(waitFor([&] { return s.model->elapsedText() == QStringLiteral("00:00:00.0"); }));
    s.model->stop();
}

// stop() during a take must end the recording with its own reason, then shut down the session, and
// still pass the finished take on to the jobs for trimming.
TEST(CameraStationModel, StoppingTheModelStopsTheTakeAndThenTheCamera)
{
    StationFixture s;
    s.runCapture();
    await(s.model->start());
    ASSERT_TRUE(s.recordTake());
    LogCapture log;

    s.model->stop();
    EXPECT_TRUE(contains(log, "camera", QStringLiteral("Stop requested: Station mode changed while recording")));
    ASSERT_TRUE(s.ended());
    ASSERT_TRUE(waitFor([&] { return !s.model->capture().isSessionRunning(); }));
    ASSERT_TRUE(waitFor([&] { return s.jobs->snapshot().jobAwaitingTrim().has_value(); })) << "the take is handed on";
    // Picks the first "Recording ended [" line and keeps what follows its first dash, which is the
    // reason. With no such line, value(0) yields an empty string and the comparison fails without
    // an out-of-range access.
    EXPECT_EQ(log.messages(QStringLiteral("camera")).filter(QStringLiteral("Recording ended [")).value(0).section(QStringLiteral(" — "), 1),
              QStringLiteral("Station mode changed while recording"));
}

// A setting change goes one of three ways: applied at once, put off while a take runs, or ignored
// because the model is stopped or already in the wanted state.
TEST(CameraStationModel, ThePanelSettingIsAppliedAtOnceButWaitsForARunningTake)
{
    StationFixture s;
    s.runCapture();
    await(s.model->start());
    ASSERT_EQ(s.model->statusPanel(), nullptr);
    LogCapture log;

    s.set("prefShowVideoStatusWindow", true);
    s.model->statusPanelSettingChanged();
    ASSERT_TRUE(s.model->statusPanel());
    EXPECT_EQ(log.messages(QStringLiteral("panel")), QStringList{QStringLiteral("Video Status panel opened (Settings)")});
    VideoStatusPanelController *opened = s.model->statusPanel();
    s.model->statusPanelSettingChanged();
    EXPECT_EQ(s.model->statusPanel(), opened) << "turning it on while it is open does nothing";

    ASSERT_TRUE(s.recordTake());
    s.set("prefShowVideoStatusWindow", false);
    s.model->statusPanelSettingChanged();
    // The change is remembered as pending while the open panel stays the same object.
    EXPECT_TRUE(s.model->statusPanelChangePending());
    EXPECT_EQ(s.model->statusPanel(), opened) << "nothing opens or closes during a take";
    EXPECT_TRUE(contains(log, "panel", QStringLiteral("Video Status panel change waits for the take to end")));

    s.model->stopRecording(QStringLiteral("test"));
    ASSERT_TRUE(s.ended());
    // With the take over, the same call now closes the panel and clears the pending mark.
    s.model->statusPanelSettingChanged();
    EXPECT_FALSE(s.model->statusPanelChangePending());
    EXPECT_EQ(s.model->statusPanel(), nullptr);
    EXPECT_TRUE(contains(log, "panel", QStringLiteral("Video Status panel closed (Settings)")));

    const qsizetype lines = log.messages(QStringLiteral("panel")).size();
    s.model->statusPanelSettingChanged();
    EXPECT_EQ(log.messages(QStringLiteral("panel")).size(), lines) << "off without a panel: nothing, not even a line";

    s.model->stop();
    s.set("prefShowVideoStatusWindow", true);
    s.model->statusPanelSettingChanged();
    EXPECT_EQ(s.model->statusPanel(), nullptr) << "a stopped model opens nothing";
}

// Two models share one setup here, so the panel of one has to be closed by the other. Opening
// again on the same model also replaces its panel instead of reusing it.
TEST(CameraStationModel, OpeningThePanelClosesEveryOtherVideoStatusPanel)
{
    StationFixture s;
    CameraStationModel earlier(s.modelSetup());
    earlier.openStatusPanel();
    VideoStatusPanelWindow *left = earlier.statusPanel()->panel();
    ASSERT_TRUE(left->isVisible());

    s.model->openStatusPanel();
    EXPECT_FALSE(left->isVisible()) << "the earlier model's panel does not stay behind";
    EXPECT_FALSE(left->isHintTimerRunning());
    VideoStatusPanelWindow *first = s.model->statusPanel()->panel();
    EXPECT_TRUE(first->isVisible());

    s.model->openStatusPanel();
    EXPECT_NE(s.model->statusPanel()->panel(), first);
    EXPECT_TRUE(s.model->statusPanel()->panel()->isVisible());
}

// The window flags let the operator use the panel without taking focus from the application being
// worked in: it floats on top, has no frame and is shown without activation.
TEST(CameraStationModel, ThePanelIsAFloatingToolWindowWhoseButtonStartsAndStops)
{
    StationFixture s;
    s.set("prefInterfaceWithQuil", true);
    s.model->openStatusPanel();
    VideoStatusPanelWindow *panel = s.model->statusPanel()->panel();
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    auto *card = panel->findChild<VideoStatusPart *>();
    ASSERT_TRUE(card);
    // Before the camera runs, Start waits for it.
    const VideoStatusPart::RecordButton start =
        VideoStatusPart::recordButton(s.model->capture().isRecording(), s.model->capture().isSessionRunning());
    EXPECT_EQ(start.title, QStringLiteral("Start"));
    EXPECT_FALSE(start.enabled);
    // The layout's record rectangle is in the card's own units, so scaledFrame() converts it to
    // widget coordinates before its centre is clicked. A disabled button must raise no question.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->scaledFrame(card->cardLayout().record).center().toPoint());
    EXPECT_FALSE(s.model->confirmation());

    panel->close();
    EXPECT_FALSE(panel->isHintTimerRunning()) << "closing disarms the hint";
    EXPECT_FALSE(panel->isResizeHintArmed());
}

TEST(CameraStationModel, WritingTheValueAFieldHoldsTellsNoObserver)
{
    StationFixture s;
    CameraStationModel &model = *s.model;
    QSignalSpy sheet(&model, &CameraStationModel::showEntrySheetChanged);
    QSignalSpy text(&model, &CameraStationModel::entryTextChanged);
    QSignalSpy error(&model, &CameraStationModel::entryErrorMessageChanged);
    QSignalSpy question(&model, &CameraStationModel::confirmationChanged);

    // The second round writes the values the first one left, so each spy may count a single
    // signal.
    for (int round = 0; round < 2; ++round) {
        model.setShowEntrySheet(true);
        model.setEntryText(QStringLiteral("C1"));
        model.setEntryErrorMessage(QStringLiteral("Please Enter A Valid Name..."));
    }
    const CameraStationModel::Confirmation asked = model.makeConfirmation(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("OK"), {});
    model.setConfirmation(asked);
    model.setConfirmation(asked);
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(question.count(), 1);

    // The same texts asked again are a new question.
    model.setConfirmation(model.makeConfirmation(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("OK"), {}));
    EXPECT_EQ(question.count(), 2);
    // Clearing the question is a change and signals; clearing it again is not. The count goes from
    // 2 to 3, not 4.
    model.setConfirmation(std::nullopt);
    model.setConfirmation(std::nullopt);
    EXPECT_EQ(question.count(), 3);
}

// The question is held by value and outlives the model, as a dialog might. Its onConfirm must
// notice that the model is gone and skip the action, which would otherwise receive a dangling
// reference.
TEST(CameraStationModel, AQuestionsActionDoesNothingOnceTheModelIsGone)
{
    StationFixture s;
    int runs = 0;
    const CameraStationModel::Confirmation asked =
        s.model->makeConfirmation(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Go"), [&runs](CameraStationModel &) { ++runs; });
    asked.onConfirm();
    EXPECT_EQ(runs, 1);
    s.releaseModel();
    asked.onConfirm();
    EXPECT_EQ(runs, 1);
}
