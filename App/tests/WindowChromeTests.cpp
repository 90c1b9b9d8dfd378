/*
 * Exercises window chrome on real Qt widgets: the ✕ row with its confirmations, the retrying
 * window lookup, growth of a small window on arrival, dragging by the top row, and the corner
 * grip. Outcomes are read from widget state, from callbacks and from lines captured in the "app"
 * log category. Much of the behaviour comes after the call that asks for it, so tests poll with
 * waitFor before they check. A LogCapture or AlertAnswer is therefore created before the step
 * whose log line or question it has to catch.
 */
#include "AlertAnswer.h"
#include "StationSettle.h"

#include "CameraStation/CameraStationRootView.h"
#include "Shell/SettingsWindow.h"
#include "Shell/AppModeRouter.h"
#include "Common/ArrivesFullSize.h"
#include "Common/CloseXButton.h"
#include "Common/StandardDefaults.h"
#include "Common/StationResizeGrip.h"
#include "Shell/StationWindow.h"
#include "CameraStation/Window/TitleBarDrag.h"
#include "Common/TrafficLightCloseX.h"
#include "Common/WindowAccessor.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Gives null when the window has no such row, which the detach check relies on.
QToolBar *closeXRow(QWidget *window)
{
    return window->findChild<QToolBar *>(QStringLiteral("closeXRow"));
}

QStringList placementLines(const LogCapture &log)
{
    return log.messages(QStringLiteral("app")).filter(QStringLiteral("✕ placed in "));
}

// The filter matches anywhere in a message, so it keeps both "✕ pressed: cancelled" from the
// station and "Settings ✕ pressed: cancelled" from the settings window.
QStringList pressedLines(const LogCapture &log)
{
    return log.messages(QStringLiteral("app")).filter(QStringLiteral("✕ pressed: "));
}

} // namespace

TEST(TrafficLightCloseX, SitsInTheWindowsOwnTopRowAndLogsItsPlacementOnce)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.addToolBar(Qt::TopToolBarArea, new QToolBar(QStringLiteral("tools")));
    window.resize(500, 300);
    window.show();
    // Capturing starts before attach, so the one placement line cannot be missed.
    LogCapture log;
    QWidget *clickedWith = nullptr;
    int clicks = 0;
    TrafficLightCloseX closeX(QStringLiteral("Close Settings or quit"), QStringLiteral("Settings"), [&](QWidget *w) {
        clickedWith = w;
        ++clicks;
    });
    closeX.attach(&window);
    closeX.attach(&window); // again: only placed again
    ASSERT_TRUE(waitFor([&] { return !placementLines(log).isEmpty(); }));
    EXPECT_EQ(window.findChildren<QToolBar *>(QStringLiteral("closeXRow")).size(), 1);
    // Above the window's other tool bars.
    EXPECT_EQ(window.toolBarArea(closeXRow(&window)), Qt::TopToolBarArea);
    // The loop meets the ✕ row itself too, hence "less or equal" and not "less".
    for (QToolBar *bar : window.findChildren<QToolBar *>())
        EXPECT_LE(closeXRow(&window)->y(), bar->y());
    auto *title = closeXRow(&window)->findChild<QLabel *>(QStringLiteral("closeXTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));
    EXPECT_EQ(closeX.host()->toolTip(), QStringLiteral("Close Settings or quit"));
    EXPECT_EQ(closeX.host()->size(), QSize(24, 24));

    window.resize(640, 400);
    // Placing again after the resize must stay silent: the list compared below still holds exactly
    // one line, although the row was attached twice and placed once more.
    closeX.place(true);
    EXPECT_EQ(placementLines(log), QStringList{"✕ placed in QToolBar lifted=false clickable=true"});

    QTest::mouseClick(closeX.host(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return clicks == 1; }));
    EXPECT_EQ(clickedWith, &window);

    // Suppressing hides the title and the button, but the row stays attached, so lifting it brings
    // the title back without another attach.
    closeX.setSuppressed(true);
    EXPECT_FALSE(title->isVisible());
    EXPECT_FALSE(closeX.host()->isVisible());
    closeX.setSuppressed(false);
    EXPECT_TRUE(title->isVisible());

    closeX.detach();
    EXPECT_FALSE(closeXRow(&window));
    EXPECT_FALSE(closeX.window());
}

// The cover is created after attach, and Qt stacks a new child above its older siblings. The
// single line with lifted=true therefore also shows that placement looks at the window later than
// the attach call; a placement logged inside attach would have found nothing on top.
TEST(TrafficLightCloseX, AWidgetLaidOverTheXLiftsTheRow)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(400, 300);
    window.show();
    LogCapture log;
    // With no title given, the row must hold no label at all, which the last check confirms.
    TrafficLightCloseX closeX(QStringLiteral("Quit QuilVideo"), std::nullopt, [](QWidget *) {});
    closeX.attach(&window);
    // A view of the window drawn over the top row.
    auto *cover = new QWidget(&window);
    cover->setGeometry(0, 0, 400, 80);
    cover->show();
    ASSERT_TRUE(waitFor([&] { return !placementLines(log).isEmpty(); }));
    EXPECT_EQ(placementLines(log), QStringList{"✕ placed in QToolBar lifted=true clickable=true"});
    EXPECT_FALSE(closeXRow(&window)->findChild<QLabel *>());
}

TEST(TrafficLightCloseX, TheStationAndSettingsCloseXLeadToTheirConfirmations)
{
    UserDefaults &defaults = StandardDefaults::shared();
    // Written before the station is built on these defaults, and removed at the end because the
    // store is shared with other tests in the process.
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    StationSettle settle;
    StationWindow station(defaults);
    station.show();
    auto *root = qobject_cast<CameraStationRootView *>(station.router()->stationView());
    ASSERT_TRUE(root);
    settle.watch(root->model());
    // Clicked once the window's rows are in place: the station's tool bar joins the ✕ row after mount.
    ASSERT_TRUE(waitFor([&] {
        return root->closeX()->window() == &station && root->closeX()->host() && root->closeX()->host()->isVisible() &&
            root->toolbar() && !root->toolbarRebuildPending();
    }));
    EXPECT_TRUE(TitleBarDrag::isRegistered(&station));
    EXPECT_TRUE(root->findChild<StationResizeGrip *>());
    EXPECT_EQ(root->closeX()->host()->toolTip(), QStringLiteral("Quit QuilVideo"));
    {
        // Each block has its own capture and answer, so the exact list comparison sees one press
        // only and an earlier Cancel cannot answer a later question.
        LogCapture log;
        AlertAnswer answer(QStringLiteral("Cancel"));
        QTest::mouseClick(root->closeX()->host(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return answer.answered && !pressedLines(log).isEmpty(); }));
        EXPECT_EQ(pressedLines(log), QStringList{"✕ pressed: cancelled"});
        EXPECT_TRUE(station.isVisible());
    }

    SettingsWindow settings(defaults);
    settings.show();
    ASSERT_TRUE(waitFor([&] { return settings.closeX()->host() && settings.closeX()->host()->isVisible(); }));
    {
        // The window manager's close asks the same question.
        LogCapture log;
        AlertAnswer answer(QStringLiteral("Cancel"));
        // QWidget::close sends a close event that the window may refuse. Still being visible after
        // Cancel shows that it did.
        settings.close();
        ASSERT_TRUE(waitFor([&] { return !pressedLines(log).isEmpty(); }));
        EXPECT_EQ(pressedLines(log), QStringList{"Settings ✕ pressed: cancelled"});
        EXPECT_TRUE(settings.isVisible());
    }
    {
        AlertAnswer answer(QStringLiteral("Close Settings"));
        QTest::mouseClick(settings.closeX()->host(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !settings.isVisible(); }));
    }
    defaults.remove(QStringLiteral("prefStartupMode"));
}

// The callback's result steers the tries: false asks for another, true ends them. Here it is false
// each time, so the count must reach kAttempts exactly; the 1 ms interval keeps the run short.
TEST(WindowAccessor, TriesFiftyTimesAndThenNeverAgain)
{
    QWidget window;
    auto *view = new QWidget(&window);
    window.show();
    int calls = 0;
    WindowAccessor accessor(view, [&](QWidget *w) {
        EXPECT_EQ(w, &window);
        ++calls;
        return false;
    }, 1ms);
    ASSERT_TRUE(waitFor([&] { return !accessor.isActive(); }));
    EXPECT_EQ(calls, WindowAccessor::kAttempts);

    // A view whose window never shows ends its tries without a call.
    QWidget hidden;
    auto *orphan = new QWidget(&hidden);
    bool called = false;
    // The lambda assigns and returns true, so a single call would be enough to set the flag.
    WindowAccessor never(orphan, [&](QWidget *) { return called = true; }, 1ms);
    ASSERT_TRUE(waitFor([&] { return !never.isActive(); }));
    EXPECT_FALSE(called);

    // Done at the first answer of true.
    int once = 0;
    // The first call raises once from 0 to 1, and 1 > 0 is true, so a second call would show up as
    // 2.
    WindowAccessor done(view, [&](QWidget *) { return ++once > 0; }, 1ms);
    ASSERT_TRUE(waitFor([&] { return !done.isActive(); }));
    EXPECT_EQ(once, 1);
}

TEST(WindowAccessor, AnAnswerThatDeletesTheAccessorEndsItsTries)
{
    // As the kiosk view does when taking the window hides it: the owner
    // deletes the accessor from inside its answer.
    QWidget window;
    auto *view = new QWidget(&window);
    window.show();
    QPointer<WindowAccessor> accessor;
    int calls = 0;
    // The lambda reads the QPointer when it runs, so it finds the accessor only once this
    // assignment is done. Counting comes before the delete, and afterwards only a constant is
    // returned: no capture is touched once the accessor is gone. The QPointer turns null by
    // itself, which ends the wait below.
    accessor = new WindowAccessor(view, [&](QWidget *) {
        ++calls;
        delete accessor.data();
        return false;
    }, 1ms);
    ASSERT_TRUE(waitFor([&] { return accessor.isNull(); }));
    EXPECT_EQ(calls, 1);
}

TEST(ArrivesFullSize, GrowsASmallWindowBeforeTheContentShows)
{
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    auto *content = new QWidget(&window);
    content->show();
    window.setGeometry(visible.x() + 40, visible.y() + 30, 300, 200);
    LogCapture log;
    // The first size is the least the window may have, the second is what it grows to: 300×200 is
    // under 400×300, so it becomes 500×400 with its top left kept.
    ArrivesFullSize arrives(content, {400, 300}, {500, 400}, QStringLiteral("Mode picker"));
    EXPECT_FALSE(content->isVisible());
    window.show();
    ASSERT_TRUE(waitFor([&] { return content->isVisible(); }));
    EXPECT_TRUE(arrives.isReady());
    EXPECT_EQ(window.geometry().topLeft(), QPoint(visible.x() + 40, visible.y() + 30));
    EXPECT_EQ(window.size(), QSize(500, 400));
    const QStringList lines = log.messages(QStringLiteral("app"));
    ASSERT_EQ(lines.size(), 1);
    // Only the start and the end of the line are compared, leaving the wording of the new size
    // open.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Mode picker arrived in a small window (300×200) — grown to ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" before mounting")));
}

TEST(ArrivesFullSize, ALargeOrFullScreenWindowShowsTheContentAsItIs)
{
    LogCapture log;
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen);
        QWidget window;
        auto *content = new QWidget(&window);
        // 700×500 passes the minimum of 600×460 and is left alone, even though its height is below
        // the 560 it would be grown to. The full-screen case starts at 200×100, under the minimum,
        // so it checks that going full screen alone prevents the growth and its log line.
        window.resize(fullScreen ? QSize(200, 100) : QSize(700, 500));
        const QSize before = window.size();
        ArrivesFullSize arrives(content, {600, 460}, {640, 560}, QStringLiteral("Sales Station"));
        fullScreen ? window.showFullScreen() : window.show();
        ASSERT_TRUE(waitFor([&] { return content->isVisible(); }));
        // Full screen takes its size from the screen, so only the normal window can be compared
        // with its earlier size.
        if (!fullScreen) {
            EXPECT_EQ(window.size(), before);
        }
    }
    EXPECT_TRUE(log.messages(QStringLiteral("app")).isEmpty());
}

TEST(TitleBarDrag, DraggingTheEmptyTopRowMovesTheWindowAndNothingElseDoes)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(400, 300);
    window.move(100, 100);
    int closeClicks = 0;
    TrafficLightCloseX closeX(QStringLiteral("Quit QuilVideo"), std::nullopt, [&](QWidget *) { ++closeClicks; });
    closeX.attach(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolBar *row = closeXRow(&window);
    // Measured after the window is exposed, when the row has its final width: 40 in from the right
    // end, away from the button.
    const QPoint empty(row->width() - 40, row->height() / 2);
    const QPoint start = window.pos();

    // Not registered: the press passes through.
    QTest::mousePress(row, Qt::LeftButton, {}, empty);
    QTest::mouseMove(row, empty + QPoint(30, 20));
    QTest::mouseRelease(row, Qt::LeftButton, {}, empty + QPoint(30, 20));
    EXPECT_EQ(window.pos(), start);

    TitleBarDrag::registerWindow(&window);
    // Points are given in window coordinates, hence mapTo. The button is 24×24, so (12, 12) is its
    // middle.
    EXPECT_FALSE(TitleBarDrag::isInDragStrip(&window, closeX.host()->mapTo(&window, QPoint(12, 12))));
    EXPECT_FALSE(TitleBarDrag::isInDragStrip(&window, window.centralWidget()->mapTo(&window, QPoint(50, 50))));
    EXPECT_TRUE(TitleBarDrag::isInDragStrip(&window, row->mapTo(&window, empty)));

    QTest::mousePress(row, Qt::LeftButton, {}, empty);
    QTest::mouseMove(row, empty + QPoint(30, 20));
    ASSERT_TRUE(waitFor([&] { return window.pos() == start + QPoint(30, 20); }));
    QTest::mouseRelease(row, Qt::LeftButton, {}, empty + QPoint(30, 20));

    // A click on the X stays a click.
    QTest::mouseClick(closeX.host(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closeClicks == 1; }));
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
}

TEST(StationResizeGrip, DrawsTwoLightStrokesInTheBottomRightCorner)
{
    StationResizeGrip grip;
    EXPECT_EQ(grip.size(), QSize(11, 11));
    QImage image(grip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the background, so pixels
    // the grip leaves alone stay transparent.
    grip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);                // top left stays clear
    EXPECT_GT(qGray(image.pixel(8, 8)), 128);                // on the inner stroke: light
    EXPECT_GT(qAlpha(image.pixel(10, 7)), 0);
}

TEST(StationResizeGrip, FadesOutAndBackAndHidesAtOnceWhenAsked)
{
    QWidget host;
    host.resize(40, 40);
    auto *grip = new StationResizeGrip(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Renders the grip afresh on each call and returns the alpha at (8, 8), a point on the inner
    // stroke, so the fade is checked in what is painted and not just in the opacity value.
    const auto inkAt = [grip] {
        QImage image(grip->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        grip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(8, 8));
    };
    ASSERT_GT(inkAt(), 0);

    grip->setShown(false, StationResizeGrip::Transition::Fade);
    // The shown flag flips at once while the opacity follows. Reading it straight after the call
    // must find it still above 0.5, and it must later land on exactly 0.
    EXPECT_FALSE(grip->isShown());
    EXPECT_GT(grip->opacity(), 0.5) << "a fade, not a pop";
    ASSERT_TRUE(waitFor([&] { return grip->opacity() == 0; }));
    EXPECT_EQ(inkAt(), 0);
    grip->setShown(true, StationResizeGrip::Transition::Fade);
    EXPECT_LT(grip->opacity(), 0.5);
    ASSERT_TRUE(waitFor([&] { return grip->opacity() == 1; }));

    // No wait here: Immediate has to be finished when the call returns.
    grip->setShown(false, StationResizeGrip::Transition::Immediate);
    EXPECT_EQ(grip->opacity(), 0);
    EXPECT_EQ(inkAt(), 0);
}

// Under a real X server with a window manager (the window-manager test in
// CTest), the window manager's own close goes to the confirmation too.
TEST(WindowManagerClose, TheWindowManagersCloseAsksAndTheWindowStays)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    StationWindow window(StandardDefaults::shared());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window manager has framed the window: its decorations are in place.
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry() != window.geometry(); }));
    LogCapture log;
    AlertAnswer answer(QStringLiteral("Cancel"));
    const QString id = QString::number(window.winId());
    QProcess xdotool;
    // Started without blocking, because the window lives in this process and must go on handling
    // events while xdotool works. With --sync the key is sent only after the window has become
    // active.
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id,
                                              QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(waitFor([&] { return xdotool.state() == QProcess::NotRunning; }));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return answer.answered && !log.messages(QStringLiteral("app")).isEmpty(); }));
    // Compares the whole "app" category, not just the press lines, so any other message logged
    // since the capture began would fail the test.
    EXPECT_EQ(log.messages(QStringLiteral("app")), QStringList{"✕ pressed: cancelled"});
    EXPECT_TRUE(window.isVisible());
}
