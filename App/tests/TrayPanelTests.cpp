/*
 * Checks the tray panel from its rows to its place on the screen, the log of how long it took to
 * open, and the widgets it is built from. The content tests change a CameraStatus and a settings
 * domain and read the labels back, while Calls counts what the buttons ask of the host. The popup
 * and header tests drive real windows with clicks, keys and focus changes. What is expected at
 * once is checked directly; what needs the event loop or an animation is awaited with waitFor.
 */
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include "Shell/AppMenuBarContent.h"
#include "Common/CameraStatus.h"
#include "Shell/MenuBarExtraWindow.h"
#include "Shell/MenuBarPanel.h"
#include "Shell/MenuBarPanelOpenMonitor.h"
#include "Shell/MenuBarPanelSection.h"
#include "Shell/SymbolView.h"
#include "Shell/TearLine.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilPlatform/UserDefaults.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A new name on each call keeps stored settings from leaking between tests or from an earlier run.
QString freshDomain()
{
    return QStringLiteral("test.traypanel.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The panel's rows as "label: value", a trailing "!" marking a warning.
QStringList shownRows(const QWidget &content)
{
    // Labels and values are paired by their position in the two lists, so the n-th label must
    // belong to the n-th value. The loop stops at the shorter list.
    const auto labels = content.findChildren<QLabel *>(QStringLiteral("rowLabel"));
    const auto values = content.findChildren<QLabel *>(QStringLiteral("rowValue"));
    QStringList rows;
    for (qsizetype i = 0; i < std::min(labels.size(), values.size()); ++i)
        rows.append(labels[i]->text() + QStringLiteral(": ") + values[i]->text()
                    + (values[i]->property("isWarning").toBool() ? QStringLiteral("!") : QString()));
    return rows;
}

// Counts the host's callbacks. The lambdas hold a pointer to this object, so it must outlive the
// content; the tests declare it first, which destroys it last.
struct Calls {
    int openWindow = 0;
    int openSettings = 0;
    int dismiss = 0;
    int quit = 0;

    AppMenuBarContent::Actions actions()
    {
        // Matched to the members of Actions by position: open window, open settings, dismiss,
        // quit. All four have the same shape, so a swap would still compile.
        return {[this] { ++openWindow; }, [this] { ++openSettings; }, [this] { ++dismiss; }, [this] { ++quit; }};
    }
};

} // namespace

TEST(TrayPanel, ListsTheVirtualCameraAppliedAgainstWanted)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // The wanted size is stored with a plain "x" but shown with "×". It differs from the applied
    // 1280×720, so that row carries the warning, while the wanted 30 matches "30 fps" and its row
    // stays plain.
    defaults.set(QStringLiteral("prefCaptureVideoSize"), QStringLiteral("1920x1080"));
    defaults.set(QStringLiteral("prefCaptureFrameRate"), 30);
    CameraStatus camera;
    Calls calls;
    AppMenuBarContent content(camera, defaults, calls.actions());

    // What the Camera Station writes for the virtual camera running at 1280×720, 30 fps.
    camera.setCameraName(QStringLiteral("Virtual Camera"));
    camera.setMicName(QStringLiteral("Virtual Microphone"));
    camera.setAppliedSize(QStringLiteral("1280×720"));
    camera.setAppliedFrameRate(QStringLiteral("30 fps"));
    EXPECT_EQ(shownRows(content), (QStringList{
                                      QStringLiteral("Camera: Virtual Camera"),
                                      QStringLiteral("Microphone: Virtual Microphone"),
                                      QStringLiteral("Capture preset: High (device best)"),
                                      QStringLiteral("Video format: 1280×720 \u26A0\uFE0E asked for 1920×1080!"),
                                      QStringLiteral("Frame rate: 30 fps"),
                                  }));
    EXPECT_EQ(content.panel()->subtitleLabel()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(content.panel()->footnoteLabel()->toolTip(), AppVersionInfo::current().shortDescription());

    // The settings change: the rows follow at once.
    defaults.set(QStringLiteral("prefCaptureVideoSize"), QStringLiteral("1280x720"));
    // Row 3 is the video format. Wanted and applied now agree, so both the note and the "!" are
    // gone, and no events are processed in between: the row is updated within the set call.
    EXPECT_EQ(shownRows(content).at(3), QStringLiteral("Video format: 1280×720"));
    camera.setRecording(true);
    EXPECT_EQ(content.panel()->subtitleLabel()->text(), QStringLiteral("\u25CF Recording"));
}

// Unlike the test above, nothing is written to the camera status here. The rows have to come from
// the settings and a device lookup that begins with the showing.
TEST(TrayPanel, GathersTheChosenDevicesWhenShown)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("debugVirtualCapture"), true);
    defaults.set(QStringLiteral("prefDesiredCamera"), CaptureDeviceDiscovery::virtualCameraID());
    CameraStatus camera;
    Calls calls;
    AppMenuBarContent content(camera, defaults, calls.actions());
    auto *gathering = content.findChild<QWidget *>(QStringLiteral("gatheringInfo"));
    ASSERT_TRUE(gathering);
    EXPECT_TRUE(shownRows(content).isEmpty());
    // The content is not shown yet, so isVisible would be false whatever the label's own state.
    // isVisibleTo asks whether it would appear together with the content.
    EXPECT_TRUE(gathering->isVisibleTo(&content));
    EXPECT_EQ(content.panel()->subtitleLabel()->text(), QStringLiteral("Camera not in use"));

    content.show();
    ASSERT_TRUE(waitFor([&] { return !shownRows(content).isEmpty(); }));
    EXPECT_FALSE(gathering->isVisible());
    // The new domain holds no size, frame rate or microphone, so those rows show the values used
    // when nothing is stored. No row carries a warning, as nothing applied contradicts them.
    EXPECT_EQ(shownRows(content), (QStringList{
                                      QStringLiteral("Camera: Virtual Camera — not in use"),
                                      QStringLiteral("Microphone: System Default"),
                                      QStringLiteral("Capture preset: High (device best)"),
                                      QStringLiteral("Video format: 1920×1080"),
                                      QStringLiteral("Frame rate: 29.97 fps"),
                                  }));
}

TEST(TrayPanel, ButtonsTakeThePanelDownFirst)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraStatus camera;
    Calls calls;
    AppMenuBarContent content(camera, defaults, calls.actions());

    // No station window exists: the window is built.
    content.findChild<QPushButton *>(QStringLiteral("openQuilVideoButton"))->click();
    // The dismissal happens within the click, the opening only in a later turn of the event loop.
    // That is why the zero below holds until waitFor lets events run.
    EXPECT_EQ(calls.dismiss, 1);
    EXPECT_EQ(calls.openWindow, 0) << "one turn after the panel is gone";
    ASSERT_TRUE(waitFor([&] { return calls.openWindow == 1; }));

    content.findChild<QPushButton *>(QStringLiteral("settingsButton"))->click();
    EXPECT_EQ(calls.dismiss, 2);
    ASSERT_TRUE(waitFor([&] { return calls.openSettings == 1; }));

    content.findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
    // Quitting is not put off: the count is already 1 when click returns.
    EXPECT_EQ(calls.quit, 1);
}

// popupOrigin and anchorFor are called with plain rectangles, so the placement is checked without
// a real tray icon or screen.
TEST(TrayPanel, DropsFromTheTrayIconInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(340, 300);
    struct Case {
        const char *name;
        QRect anchor;
        QPoint origin;
    };
    // The panel is centred on the anchor with a gap of 4: x = 600 + 12 - 170 = 442, y = 24 + 4 =
    // 28. At the right edge 1250 + 12 - 170 = 1092 is held to 1280 - 340 = 940, and at the left
    // edge -156 becomes 0. Below the bottom bar the panel would start at 804, so it goes above:
    // 776 - 4 - 300 = 472. The one-pixel anchor has its centre at 700.5, giving 530.5, which is
    // rounded to 531.
    const Case cases[] = {
        {"top bar, middle", {600, 0, 24, 24}, {442, 28}},
        {"top bar, right edge", {1250, 0, 24, 24}, {940, 28}},
        {"top bar, left edge", {2, 0, 24, 24}, {0, 28}},
        {"bottom bar", {600, 776, 24, 24}, {442, 472}},
        {"pointer, no tray geometry", {700, 400, 1, 1}, {531, 405}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarExtraWindow::popupOrigin(panel, c.anchor, screen), c.origin);
    }
    // A screen too short for either side: pinned to the top.
    EXPECT_EQ(MenuBarExtraWindow::popupOrigin({340, 900}, {600, 0, 24, 24}, screen), QPoint(442, 0));
    // A second screen to the right keeps its own bounds.
    EXPECT_EQ(MenuBarExtraWindow::popupOrigin(panel, {2540, 0, 24, 24}, {1280, 0, 1280, 800}), QPoint(2220, 28));

    // A tray icon with a known rectangle is used as it is. An empty rectangle is replaced by a
    // single pixel at the pointer, which is the kind of anchor the pointer case above uses.
    EXPECT_EQ(MenuBarExtraWindow::anchorFor({600, 0, 24, 24}, {5, 5}), QRect(600, 0, 24, 24));
    EXPECT_EQ(MenuBarExtraWindow::anchorFor(QRect(), {5, 5}), QRect(5, 5, 1, 1));
}

TEST(TrayPanel, LogsHowLongItTookToOpen)
{
    LogCapture log;
    // Time moves only through advance, so the real waits for window activation below do not enter
    // the measured times.
    ManualClock clock;
    MenuBarPanelOpenMonitor monitor(clock);
    monitor.install();

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    monitor.setPanelWindow(&panel);
    QWidget other;
    // A second window takes the activation first, so that the panel becoming active is a real
    // change.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    EXPECT_TRUE(log.messages(QStringLiteral("menubar")).isEmpty());

    // Without a click on the tray icon, the panel becoming active is not an opening.
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &panel; }));
    // The activation goes back to the other window; otherwise the panel would already be active
    // and the measured opening below would bring no change.
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    panel.hide();

    // The click starts the measurement. The panel appears 85 ms later and becomes active after 7
    // more, so the log reads 85 ms to appear and 85 + 7 = 92 ms to key.
    monitor.noteStatusBarClick();
    clock.advance(85ms);
    monitor.noteMenuBarPanelAppeared();
    clock.advance(7ms);
    // Only the panel handed to the monitor ends an opening, whatever another window is named.
    QWidget namedLikeThePanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    namedLikeThePanel.setObjectName(QStringLiteral("MenuBarExtraWindow"));
    namedLikeThePanel.show();
    namedLikeThePanel.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &namedLikeThePanel; }));
    // Gives handlers still queued by the activation a chance to run, so that a count of 0 does not
    // merely mean they had no turn yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.openCount(), 0);
    namedLikeThePanel.hide();
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(waitFor([&] { return monitor.openCount() == 1; }));
    // The whole list is compared, which also shows that the showing without a click logged
    // nothing.
    EXPECT_EQ(log.messages(QStringLiteral("menubar")),
              QStringList{QStringLiteral("Menu bar panel open #1: click→appear 85 ms, click→key 92 ms")});
    // A finished opening uses up the click, so no time since it is left to report.
    EXPECT_FALSE(monitor.elapsedSinceClickText());
}

TEST(TrayPanel, GoesAwayWhenTheFocusLeavesOrOnEscape)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraStatus camera;
    Calls calls;
    MenuBarExtraWindow window(new AppMenuBarContent(camera, defaults, calls.actions()));
    QWidget other;
    other.show();

    window.popUp({600, 0, 24, 24});
    // The window has to be active before it can lose the focus, so each closing below starts from
    // this state, except the toggle, which needs only a visible window.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
    EXPECT_EQ(window.width(), AppMenuBarContent::kWidth);
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));

    window.popUp({600, 0, 24, 24});
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
    // Escape hides the window while the key is handled, so no wait is needed, unlike for the loss
    // of focus.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());

    window.popUp({600, 0, 24, 24});
    window.toggle({600, 0, 24, 24});
    EXPECT_FALSE(window.isVisible()) << "a click on the tray icon while the panel is up closes it";
    // Each showing asked for the device names; the answers come back before the status goes.
    ASSERT_TRUE(waitFor([&] { return !camera.isLookingUpNames(); }));
    QCoreApplication::processEvents();
}

TEST(MenuBarPanel, GeometryAndThresholdRules)
{
    struct Drag {
        QPointF translation;
        bool passes;
    };
    // The straight-line distance counts, with 3 included. {2, 2} is about 2.83 and {1.5, 2.5}
    // about 2.92, both too short; {2.2, 2.1} is about 3.04 and passes. The direction does not
    // matter, so {0, -3} passes too.
    for (const Drag &d : {Drag{{0, 0}, false}, Drag{{2, 0}, false}, Drag{{2, 2}, false}, Drag{{1.5, 2.5}, false},
                          Drag{{3, 0}, true}, Drag{{0, -3}, true}, Drag{{2.2, 2.1}, true}, Drag{{-40, 12}, true}}) {
        SCOPED_TRACE(testing::Message() << d.translation.x() << "," << d.translation.y());
        EXPECT_EQ(MenuBarPanel::passesDragThreshold(d.translation), d.passes);
    }
    using Inset = MenuBarPanel::HeaderInset;
    struct Margins {
        Inset inset;
        QMargins panel;
        QPoint headerButton;
    };
    // An inset of {20, 8} adds its 8 to the top, 14 + 8 = 22, for the panel and the header button
    // alike. The 20 does not appear in the margins: it moves the title only, as the inset test
    // further down shows.
    for (const Margins &m : {Margins{{}, {14, 14, 14, 14}, {12, 14}}, Margins{{20, 8}, {14, 22, 14, 14}, {12, 22}}}) {
        SCOPED_TRACE(m.inset.top);
        EXPECT_EQ(MenuBarPanel::panelMargins(m.inset), m.panel);
        EXPECT_EQ(MenuBarPanel::headerButtonOffset(m.inset), m.headerButton);
    }
    EXPECT_EQ(MenuBarPanel::headerToolTip(true), QStringLiteral("Drag down to pull it off as a window"));
    EXPECT_EQ(MenuBarPanel::headerToolTip(false), QString());
    // A held header sinks by 4 points, or by none when motion is reduced.
    EXPECT_EQ(MenuBarPanel::pressedSink(false), 4);
    EXPECT_EQ(MenuBarPanel::pressedSink(true), 0);
    // Three states, not two: a section that cannot collapse has no value to announce, which
    // differs from "collapsed".
    EXPECT_EQ(MenuBarPanelSection::accessibleValue(std::nullopt), QString());
    EXPECT_EQ(MenuBarPanelSection::accessibleValue(true), QStringLiteral("expanded"));
    EXPECT_EQ(MenuBarPanelSection::accessibleValue(false), QStringLiteral("collapsed"));
    // The dashes run after the scissors, through the middle of the 9-point line.
    EXPECT_EQ(TearLine::dashLine(340), QLineF(23, 6.5, 330, 6.5));
}

// setHeaderDrag is left out here, and that alone makes the header inert: no tooltip, no pressed
// state, no closed hand, no tear line.
TEST(MenuBarPanel, WithoutAHeaderDragAPressOnTheHeaderChangesNothing)
{
    MenuBarPanel panel(QStringLiteral("QuilVideo"), 340);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.header()->toolTip(), QString());
    QTest::mousePress(panel.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel.isPressed());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(panel.tearLine()->isVisible());
    EXPECT_EQ(panel.sink(), 0);
    QTest::mouseRelease(panel.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel.isPressed());
}

TEST(MenuBarPanel, AHeldHeaderSinksTheClosedHandAndTheTearLineAndADragPastThreeCallsTheHost)
{
    MenuBarPanel panel(QStringLiteral("QuilVideo"), 340);
    int changed = 0;
    int ended = 0;
    panel.setHeaderDrag(MenuBarPanel::HeaderDrag{[&] { ++changed; }, [&] { ++ended; }});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.header()->toolTip(), QStringLiteral("Drag down to pull it off as a window"));
    // Measured before the press, as the reference for the 4-point sink checked below.
    const int titleTop = panel.titleLabel()->mapTo(&panel, QPoint()).y();

    // A click without movement: pressed while held, no call to the host.
    QTest::mousePress(panel.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(panel.isPressed());
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(panel.tearLine()->isVisible());
    // The sink and the opacity are animated, so their end values are awaited. The title's position
    // is awaited separately, since it follows only once the layout has been applied.
    ASSERT_TRUE(waitFor([&] { return panel.sink() == 4 && panel.tearLine()->opacity() == 1; }));
    ASSERT_TRUE(waitFor([&] { return panel.titleLabel()->mapTo(&panel, QPoint()).y() == titleTop + 4; }));
    QTest::mouseRelease(panel.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel.isPressed());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "pushed once, popped once";
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(ended, 0);
    // The release ends the pressed state and the cursor at once, but the way back is animated too,
    // and the tear line stays visible until it is over.
    ASSERT_TRUE(waitFor([&] { return panel.sink() == 0 && !panel.tearLine()->isVisible(); }));

    // Two points call nothing; three and every later move call `changed`, the end `ended` once.
    panel.dragChanged({0, 0});
    panel.dragChanged({2, 0});
    EXPECT_FALSE(panel.isDragging());
    EXPECT_EQ(changed, 0);
    // Exactly 3 points: the drag begins here and this move is already reported to the host.
    panel.dragChanged({0, 3});
    EXPECT_TRUE(panel.isDragging());
    // This is only about 2.24 points from the start, below the threshold, but still counts. The
    // threshold decides when a drag begins, not whether it goes on.
    panel.dragChanged({1, 2});
    EXPECT_EQ(changed, 2) << "once dragging, every move counts";
    panel.dragEnded();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(panel.isDragging());
    EXPECT_FALSE(panel.isPressed());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MenuBarPanel, UnderReduceMotionAHeldHeaderStaysPutButShowsTheTearLine)
{
    // ReduceMotion is shared by the whole process, so both ways out of this test below put the
    // setting back to no value for the tests that follow.
    ReduceMotion::shared().setSettingValue(true);
    // When the value just set does not take effect, there is nothing to test on this desktop, so
    // the test is skipped rather than failed.
    if (!ReduceMotion::shared().isOn()) {
        ReduceMotion::shared().setSettingValue(std::nullopt);
        GTEST_SKIP() << "the desktop's own setting wins here";
    }
    MenuBarPanel panel(QStringLiteral("QuilVideo"), 340);
    panel.setHeaderDrag(MenuBarPanel::HeaderDrag{[] {}, [] {}});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A zero translation counts as pressing the header without dragging it. The checks that follow
    // do not wait, because under reduced motion the end state is reached without an animation.
    panel.dragChanged({});
    EXPECT_EQ(panel.sink(), 0);
    EXPECT_TRUE(panel.tearLine()->isVisible());
    EXPECT_EQ(panel.tearLine()->opacity(), 1);
    panel.dragEnded();
    EXPECT_FALSE(panel.tearLine()->isVisible());
    ReduceMotion::shared().setSettingValue(std::nullopt);
}

TEST(MenuBarPanel, LeavingTheScreenWhileHeldLetsGoOnce)
{
    MenuBarPanel panel(QStringLiteral("QuilVideo"), 340);
    int ended = 0;
    panel.setHeaderDrag(MenuBarPanel::HeaderDrag{[] {}, [&] { ++ended; }});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The first call presses, the second moves 10 points and starts the drag, so hiding has both
    // states to undo.
    panel.dragChanged({});
    panel.dragChanged({0, 10});
    ASSERT_TRUE(panel.isDragging());
    panel.hide();
    EXPECT_FALSE(panel.isPressed());
    EXPECT_FALSE(panel.isDragging());
    EXPECT_EQ(panel.sink(), 0);
    // The override cursor belongs to the application, not to the panel. If it were not popped
    // here, the closed hand would stay after the panel is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ended, 0) << "leaving is no drop";
}

// Positions are read from the laid-out widgets, so the panel must be shown and exposed before any
// of them is measured.
TEST(MenuBarPanel, HeaderInsetHeaderButtonFootnoteAndActionSizePlaceTheirParts)
{
    MenuBarPanel panel(QStringLiteral("QuilVideo"), 340);
    int clicks = 0;
    panel.setHeaderButton(MenuBarPanel::HeaderButton{QStringLiteral("xmark.circle.fill"), QStringLiteral("Close"), [&] { ++clicks; }});
    panel.setFootnote(QStringLiteral("QuilVideo 3.0 (1) · Developer ID · abcdef0"));
    auto *button = new QPushButton(QStringLiteral("Open QuilVideo"));
    panel.actionRow()->addWidget(button);
    panel.setActionSize(MenuBarPanel::ActionSize::small);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Taken before the inset is set, so that the shift of 20 can be measured against it.
    const int titleLeft = panel.titleLabel()->mapTo(&panel, QPoint()).x();

    ASSERT_TRUE(panel.headerButton());
    EXPECT_EQ(panel.headerButton()->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(panel.headerButton()->geometry().top(), 14);
    // QRect::right() is the last column inside the rectangle, one less than the true edge. In a
    // panel 340 wide a gap of 12 puts it at 327: 340 - 1 - 327 = 12.
    EXPECT_EQ(panel.width() - 1 - panel.headerButton()->geometry().right(), 12);
    EXPECT_EQ(panel.header()->layout()->contentsMargins().right(), 24) << "room for the button";
    panel.headerButton()->click();
    EXPECT_EQ(clicks, 1);

    // The footnote sits 4 points closer to the action row than the stack's spacing.
    const int gap = panel.footnoteLabel()->geometry().top() - panel.actionBox()->geometry().bottom() - 1;
    // With the 4 points taken off, 6 means a stack spacing of 10.
    EXPECT_EQ(gap, 6);
    EXPECT_LT(button->font().pointSizeF(), panel.font().pointSizeF()) << "the small control size";

    // The first number moves the title to the right, the second moves the content down: the top
    // margin and the button both go from 14 to 22.
    panel.setHeaderInset({20, 8});
    ASSERT_TRUE(waitFor([&] { return panel.titleLabel()->mapTo(&panel, QPoint()).x() == titleLeft + 20; }));
    EXPECT_EQ(panel.layout()->contentsMargins().top(), 22);
    EXPECT_EQ(panel.headerButton()->geometry().top(), 22);
}

TEST(MenuBarPanelSection, ACollapsibleSectionTogglesOnItsHeaderAndTurnsItsChevron)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *content = new QLabel(QStringLiteral("rows"));
    auto *trailing = new QLabel(QStringLiteral("3"));
    // The third argument is the expanded state, and giving one makes the section collapsible. The
    // two sections below leave it out and so have no state.
    auto *section = new MenuBarPanelSection(QStringLiteral("Queue"), content, false, trailing);
    layout->addWidget(section);
    auto *fixed = new MenuBarPanelSection(QStringLiteral("Camera"), new QLabel(QStringLiteral("always")));
    layout->addWidget(fixed);
    auto *bare = new MenuBarPanelSection(std::nullopt, new QLabel(QStringLiteral("content alone")));
    layout->addWidget(bare);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The section puts its title in capitals itself; the caller passes "Queue".
    EXPECT_EQ(section->titleLabel()->text(), QStringLiteral("QUEUE"));
    EXPECT_TRUE(trailing->isVisible()) << "the trailing view sits in the header";
    EXPECT_EQ(trailing->parentWidget(), section->header());
    EXPECT_FALSE(content->isVisible());
    ASSERT_TRUE(section->chevron());
    EXPECT_EQ(section->chevron()->symbolName(), QStringLiteral("chevron.right"));
    EXPECT_EQ(section->chevron()->width(), 9);
    EXPECT_EQ(section->chevron()->rotation(), 0);
    EXPECT_EQ(section->header()->accessibleDescription(), QStringLiteral("collapsed"));

    QSignalSpy changed(section, &MenuBarPanelSection::expandedChanged);
    // The click lands 2 points from the right edge, far from the title, to show that the whole
    // width of the header toggles the section.
    QTest::mouseClick(section->header(), Qt::LeftButton, {}, QPoint(section->header()->width() - 2, 3));
    EXPECT_TRUE(section->isExpanded());
    EXPECT_TRUE(content->isVisible());
    // Asserted, because the next line reads the first signal and would go out of range without
    // one.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toBool(), true);
    EXPECT_EQ(section->header()->accessibleDescription(), QStringLiteral("expanded"));
    // After a click the chevron turns in an animation, so the 90 degrees are awaited; the content
    // above was visible at once.
    ASSERT_TRUE(waitFor([&] { return section->chevron()->rotation() == 90; })) << "turned down";

    // The owner's write is the state too.
    section->setExpanded(false);
    EXPECT_FALSE(content->isVisible());
    // Set by the owner, the state brings the chevron back without waiting, unlike the turn after a
    // click.
    EXPECT_EQ(section->chevron()->rotation(), 0);

    // Without a state: no chevron, always open, clicks change nothing.
    EXPECT_FALSE(fixed->chevron());
    EXPECT_FALSE(fixed->isCollapsible());
    QTest::mouseClick(fixed->header(), Qt::LeftButton, {}, QPoint(3, 3));
    // Calling toggle directly must do as little as the click: a section without a state has
    // nothing to switch and stays open.
    fixed->toggle();
    EXPECT_TRUE(fixed->isExpanded());
    EXPECT_TRUE(fixed->content()->isVisible());
    EXPECT_EQ(fixed->header()->accessibleDescription(), QString());
    // Without a title: the content alone.
    EXPECT_EQ(bare->header(), nullptr);
    EXPECT_TRUE(bare->content()->isVisible());
}

// Paints the line into an image and reads single pixels, which checks the drawing itself and not
// only the geometry from dashLine.
TEST(TearLine, DrawsScissorsThenThreeOnThreeOffDashes)
{
    TearLine line;
    line.resize(100, line.height());
    // Fixed colours keep the result independent of the desktop's theme.
    line.setPalette(QPalette(Qt::black, Qt::white));
    QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the background unpainted. The image stays
    // transparent there, so any alpha above 0 is ink.
    line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Row 6 is the pixel row that a line at y = 6.5 runs through.
    const auto inked = [&](int x) { return qAlpha(image.pixel(x, 6)) > 0; };
    // The dashes start at 23 and repeat every 6 pixels: 23 to 25 inked, 26 to 28 empty, 29 to 31
    // inked, and so on. At a width of 100 the line ends at 90, so 91 and 95 are empty although the
    // pattern would put ink at 95.
    for (int x : {23, 24, 25, 29, 30, 31, 35})
        EXPECT_TRUE(inked(x)) << x;
    for (int x : {26, 27, 28, 32, 33, 34, 91, 95})
        EXPECT_FALSE(inked(x)) << x;
    // Counts the inked pixels in the 9 by 9 square left of the dashes. The exact shape is left
    // open; more than 8 of the 81 is enough to show that something was drawn.
    int scissors = 0;
    for (int y = 2; y < 11; ++y) {
        for (int x = 10; x < 19; ++x)
            scissors += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    EXPECT_GT(scissors, 8) << "the scissors are drawn";
}
