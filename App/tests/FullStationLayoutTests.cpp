/*
 * Exercises the station's full layout, first through its static sizing and text rules, then as a
 * live widget in a shown window. The live tests build a LayoutFixture, start the camera with
 * runCapture(), act through the space bar, the buttons or a resize, and read back labels, the
 * model, the job manager and the movie folders. Delays and elapsed time run on the fixture's
 * clock, which a test advances by hand. Recording and job creation finish asynchronously, so a
 * test waits for a state before checking what depends on it.
 */
#include "StationFixture.h"

#include "CameraStation/Compact/FogLayer.h"
#include "CameraStation/Compact/FogReveal.h"
#include "CameraStation/Window/FullStationLayout.h"

#include <QuilCaptureKit/AudioLevelMeterView.h>
#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilTestSupport/LogCapture.h>

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using Row = FullStationLayout::RecordRow;
using Size = FullStationLayout::ControlSize;

namespace {

// The full layout on a model over the virtual camera, in a window of its own.
struct LayoutFixture : StationFixture {
    // Parent of the layout, so its destructor deletes the layout. That happens before the base
    // class goes, while the model and jobs the layout was given still exist.
    QWidget window;
    FullStationLayout *layout;

    LayoutFixture()
    {
        layout = new FullStationLayout(*model, *jobs, &window);
        auto *stack = new QVBoxLayout(&window);
        // Zero margins make the layout exactly as wide as the window. A test resizes the window to
        // a recordRowWidth() and relies on this: one pixel less would select the next smaller row.
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(layout);
        window.resize(640, 720);
        window.show();
        window.activateWindow();
        // Key events need an active window. EXPECT is used because gtest's ASSERT macros return
        // from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Finds a descendant of the layout by type and object name, so the names used below are part
    // of what the layout must keep; findChild returns null when either does not match.
    template<typename T = QLabel>
    T *child(const char *name) const
    {
        return layout->findChild<T *>(QString::fromLatin1(name));
    }

    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Movie files anywhere below a folder.
    static QStringList movies(const QString &folder)
    {
        QStringList found;
        // QDir::Hidden includes dot files, so a working file under a hidden name also counts as
        // left behind.
        QDirIterator it(folder, {QStringLiteral("*.mp4"), QStringLiteral("*.mov")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

} // namespace

TEST(FullStationLayoutLooks, VideoAreaBySizeClass)
{
    // The margins and the 140 come back in the live size-class test as the video area's layout
    // margins and minimum height.
    EXPECT_EQ(FullStationLayout::videoAreaLook(StationSizeClass::full),
              (FullStationLayout::VideoAreaLook{10, QMargins(14, 0, 14, 0), 140, true}));
    EXPECT_EQ(FullStationLayout::videoAreaLook(StationSizeClass::compact),
              (FullStationLayout::VideoAreaLook{0, QMargins(0, 0, 0, 0), 0, false}));
    EXPECT_EQ(FullStationLayout::videoAreaLook(StationSizeClass::mini),
              (FullStationLayout::VideoAreaLook{10, QMargins(6, 6, 6, 6), 0, false}));
}

TEST(FullStationLayoutLooks, TheFirstRecordRowThatFits)
{
    const int large = FullStationLayout::recordRowWidth({Size::large, 200});
    const int regular = FullStationLayout::recordRowWidth({Size::regular, 160});
    // The table below needs this order: if both widths were equal, large - 1 would also be regular
    // - 1 and would get the small row.
    ASSERT_GT(large, regular);
    struct Case {
        int width;
        Row row;
    };
    // The thresholds are inclusive: exactly the large width keeps the large row, one pixel less
    // gives regular, and one below regular gives small. Small is the last resort, so even width 0
    // yields a row.
    const Case cases[] = {
        {1200, {Size::large, 200}}, {large, {Size::large, 200}},   {large - 1, {Size::regular, 160}},
        {regular, {Size::regular, 160}}, {regular - 1, {Size::small, 130}}, {0, {Size::small, 130}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FullStationLayout::recordRowFor(c.width), c.row);
    }
}

TEST(FullStationLayoutLooks, FirstStatusLineShowsWhenTheStatusDiffersFromTheReadyMessage)
{
    const QString ready = QStringLiteral("System Ready…");
    EXPECT_FALSE(FullStationLayout::showsStatusLine(ready, ready));
    EXPECT_TRUE(FullStationLayout::showsStatusLine(QStringLiteral("CustomerID=[C1]"), ready));
    EXPECT_TRUE(FullStationLayout::showsStatusLine(QString(), ready)) << "even an empty status";
}

TEST(FullStationLayout, ShowsTheStationAndFollowsItsSizeClass)
{
    LayoutFixture s;
    FullStationLayout &layout = *s.layout;
    EXPECT_EQ(layout.startStopButton()->text(), QStringLiteral("Start/Stop"));
    EXPECT_EQ(layout.cancelButton()->text(), QStringLiteral("Cancel - Dont Record"));
    EXPECT_EQ(s.child("spaceBarHint")->text(), QStringLiteral("Hit [SpaceBar] To Toggle Start/Stop Recording"));
    EXPECT_LE(s.child<AudioLevelMeterView>("levelMeter")->maximumWidth(), 440);
    EXPECT_EQ(s.child<QWidget>("readout")->height(), 80);
    // The fixture's 640-pixel window still has room for the large row.
    EXPECT_EQ(layout.recordRow(), (Row{Size::large, 200}));
    EXPECT_TRUE(s.child<QWidget>("versionFooterLink"));

    // Idle: the ready message, and the model's "Starting…" under it.
    EXPECT_FALSE(s.child("readyReadout")->isHidden());
    EXPECT_EQ(s.child("readyReadout")->text(), QStringLiteral("System Ready…"));
    EXPECT_FALSE(s.child("statusLine")->isHidden());
    EXPECT_EQ(s.child("statusLine")->toolTip(), QStringLiteral("Starting…"));
    EXPECT_TRUE(s.child("jobsStatusLine")->isHidden());
    // The stored message has blanks and a newline at its ends; the readout trims them and follows
    // the change without being rebuilt.
    s.set("prefSystemReadyMessage", QStringLiteral("  Smile!\n"));
    EXPECT_EQ(s.child("readyReadout")->text(), QStringLiteral("Smile!"));

    // The job manager's line shows while a take waits.
    s.waitingJob(QStringLiteral("W1"), QStringLiteral("myRecordedMovie_w.mp4"));
    ASSERT_TRUE(waitFor([&] { return !s.child("jobsStatusLine")->isHidden(); }));
    // statusLine() is an optional; an absent line compares as an empty tooltip.
    EXPECT_EQ(s.child("jobsStatusLine")->toolTip(), s.jobs->statusLine().value_or(QString()));

    // The picture follows the applied capture size.
    QSignalSpy slots(&layout, &FullStationLayout::videoSlotChanged);
    s.runCapture();
    EXPECT_DOUBLE_EQ(layout.aspect(), 320.0 / 240.0);
    ASSERT_FALSE(slots.isEmpty());
    EXPECT_DOUBLE_EQ(slots.last().at(1).toDouble(), 320.0 / 240.0);
    const QRect picture = layout.livePicture()->geometry();
    // Widget sides are whole pixels, so 1.333 can only be met roughly here, while aspect() above
    // must match the ratio exactly.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 320.0 / 240.0, 0.02);

    // Narrower windows get the smaller rows.
    s.window.resize(FullStationLayout::recordRowWidth({Size::regular, 160}), 720);
    ASSERT_TRUE(waitFor([&] { return layout.recordRow() == Row{Size::regular, 160}; }));
    EXPECT_EQ(layout.startStopButton()->width(), layout.cancelButton()->width());

    // The checks follow setSizeClass() without a wait, so the new look must be in place when the
    // call returns.
    layout.setSizeClass(StationSizeClass::compact);
    EXPECT_TRUE(layout.controlsPanel()->isHidden());
    EXPECT_EQ(layout.videoArea()->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    layout.setSizeClass(StationSizeClass::mini);
    EXPECT_EQ(layout.videoArea()->layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    layout.setSizeClass(StationSizeClass::full);
    EXPECT_FALSE(layout.controlsPanel()->isHidden());
    EXPECT_GE(layout.videoArea()->minimumHeight(), 140);
}

TEST(FullStationLayout, StartingCameraShowsOverTheLivePictureInEverySizeClassUntilTheCameraRuns)
{
    LayoutFixture s;
    FullStationLayout &layout = *s.layout;
    ASSERT_NE(layout.fog(), nullptr);
    // The pointer is taken once and used through each change of size class, so the layout must
    // keep the same layer rather than make a new one.
    FogLayer *fog = layout.fog()->fog();
    for (const StationSizeClass sizeClass : {StationSizeClass::full, StationSizeClass::compact, StationSizeClass::mini}) {
        SCOPED_TRACE(int(sizeClass));
        layout.setSizeClass(sizeClass);
        // Compared with rect(), not geometry(): the fog lies in the picture's own coordinates and
        // must cover it from corner to corner.
        ASSERT_TRUE(waitFor([&] { return fog->geometry() == layout.livePicture()->rect(); }));
        EXPECT_TRUE(fog->isVisible());
        EXPECT_EQ(fog->caption(), QStringLiteral("Starting camera…"));
        EXPECT_TRUE(fog->showsCaption()) << "the picture is large enough for the caption";
    }
    layout.setSizeClass(StationSizeClass::full);
    s.runCapture();
    EXPECT_TRUE(waitFor([&] { return !fog->isVisible(); }, 10s)) << "the fog lifts once the camera runs";
}

// Start/Stop, by the space bar, records; the readout shows the elapsed time
// while the take runs and the ready message again when it has ended.
TEST(FullStationLayout, SpaceBarStartsAndStopsATake)
{
    LayoutFixture s;
    s.runCapture();
    // The key goes to the native window and so takes Qt's usual delivery path, shortcuts included,
    // without naming a button.
    QTest::keyClick(s.window.windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return s.model->capture().isRecording(); }));
    EXPECT_FALSE(s.child("elapsedReadout")->isHidden());
    EXPECT_TRUE(s.child("readyReadout")->isHidden());
    ASSERT_TRUE(s.framesRecorded());
    // The elapsed text comes from the fixture's clock: 1500 ms, taken up by tickElapsed(), read as
    // 00:00:01.5 however long the test really runs.
    s.clock.advance(1500ms);
    s.model->tickElapsed();
    EXPECT_EQ(s.child("elapsedReadout")->text(), QStringLiteral("00:00:01.5"));
    EXPECT_EQ(s.child("statusLine")->toolTip(), QStringLiteral("RECORDING — no ID"));

    QTest::keyClick(s.window.windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(s.ended());
    EXPECT_FALSE(s.child("readyReadout")->isHidden());
    EXPECT_TRUE(s.child("statusLine")->isHidden()) << "the status is the ready message again";
    ASSERT_TRUE(waitFor([&] { return s.jobList().size() == 1; }));
}

TEST(FullStationLayout, CancelDuringATakeLeavesNoTicketJobMasterOrWorkingFile)
{
    LayoutFixture s;
    // With this tail set, an ordinary stop sleeps on the clock for three seconds before the take
    // ends, as the second take below does. The clock stands still during the first take, so it can
    // end only if Cancel skips the tail.
    s.set("prefAdditionalRecordingInSeconds", 3);
    s.model->session().begin(QStringLiteral("C1"));
    s.runCapture();
    LogCapture log;
    s.click(s.layout->startStopButton());
    ASSERT_TRUE(waitFor([&] { return s.model->capture().isRecording(); }));
    ASSERT_EQ(s.tickets().size(), 1);
    // Read now because Cancel removes the ticket, and the path is needed afterwards to show that
    // the file is gone.
    const QString take = s.tickets().first().rawURL.toLocalFile();
    ASSERT_TRUE(s.framesRecorded());

    s.click(s.layout->cancelButton());
    ASSERT_TRUE(s.ended()) << "no tail: the clock never moved";
    // A sleeper left here would be a tail still waiting, which the later advance could wake during
    // the next take.
    EXPECT_EQ(s.clock.sleeperCount(), 0);
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobs->snapshot().isEmpty());
    EXPECT_TRUE(s.jobs->recordingPaths().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(take));
    EXPECT_TRUE(LayoutFixture::movies(s.f.store).isEmpty());
    EXPECT_TRUE(LayoutFixture::movies(s.f.masters).isEmpty());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("System Ready…"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                    .contains(QStringLiteral("Recording ended [") + QFileInfo(take).fileName() +
                              QStringLiteral("] after 0.0s — Cancel (take thrown away)")))
        << log.messages().join(u'\n').toStdString();

    // The station goes on: the next take is a take like any other.
    s.click(s.layout->startStopButton());
    ASSERT_TRUE(waitFor([&] { return s.model->capture().isRecording(); }));
    ASSERT_TRUE(s.framesRecorded());
    s.click(s.layout->startStopButton());
    // The tail must be asleep before the clock moves; advancing first would use up the three
    // seconds before the sleeper had registered, and the take would not end.
    ASSERT_TRUE(s.sleeping());
    s.clock.advance(3s);
    ASSERT_TRUE(s.ended());
    ASSERT_TRUE(waitFor([&] { return s.jobList().size() == 1; })) << log.messages().join(u'\n').toStdString();
    EXPECT_EQ(s.jobList().first().state, RecordingJob::State::AwaitingTrim);
}

TEST(FullStationLayout, CancelDuringACountdownStartsNothing)
{
    LayoutFixture s;
    s.set("prefDelayRecordingInSeconds", 2);
    s.runCapture();
    s.click(s.layout->startStopButton());
    ASSERT_TRUE(s.sleeping());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Recording starts in 2s…"));

    s.click(s.layout->cancelButton());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("System Ready…"));
    // Five seconds is well past the two-second delay, so a countdown that survived Cancel would
    // wake. processEvents() then lets its queued work run before the checks that nothing started.
    s.clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.model->capture().isRecording());
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobs->snapshot().isEmpty());
    EXPECT_TRUE(LayoutFixture::movies(s.f.store).isEmpty());
}
