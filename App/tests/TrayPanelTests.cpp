#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include "Shell/AppMenuBarContent.h"
#include "Common/CameraStatus.h"
#include "Shell/MenuBarExtraWindow.h"
#include "Shell/MenuBarPanel.h"
#include "Shell/MenuBarPanelOpenMonitor.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

QString freshDomain()
{
    return QStringLiteral("test.traypanel.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The panel's rows as "label: value", a trailing "!" marking a warning.
QStringList shownRows(const QWidget &content)
{
    const auto labels = content.findChildren<QLabel *>(QStringLiteral("rowLabel"));
    const auto values = content.findChildren<QLabel *>(QStringLiteral("rowValue"));
    QStringList rows;
    for (qsizetype i = 0; i < std::min(labels.size(), values.size()); ++i)
        rows.append(labels[i]->text() + QStringLiteral(": ") + values[i]->text()
                    + (values[i]->property("isWarning").toBool() ? QStringLiteral("!") : QString()));
    return rows;
}

struct Calls {
    int openWindow = 0;
    int openSettings = 0;
    int dismiss = 0;
    int quit = 0;

    AppMenuBarContent::Actions actions()
    {
        return {[this] { ++openWindow; }, [this] { ++openSettings; }, [this] { ++dismiss; }, [this] { ++quit; }};
    }
};

} // namespace

TEST(TrayPanel, ListsTheVirtualCameraAppliedAgainstWanted)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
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
    EXPECT_EQ(shownRows(content).at(3), QStringLiteral("Video format: 1280×720"));
    camera.setRecording(true);
    EXPECT_EQ(content.panel()->subtitleLabel()->text(), QStringLiteral("\u25CF Recording"));
}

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
    EXPECT_TRUE(gathering->isVisibleTo(&content));
    EXPECT_EQ(content.panel()->subtitleLabel()->text(), QStringLiteral("Camera not in use"));

    content.show();
    ASSERT_TRUE(waitFor([&] { return !shownRows(content).isEmpty(); }));
    EXPECT_FALSE(gathering->isVisible());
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
    EXPECT_EQ(calls.dismiss, 1);
    EXPECT_EQ(calls.openWindow, 0) << "one turn after the panel is gone";
    ASSERT_TRUE(waitFor([&] { return calls.openWindow == 1; }));

    content.findChild<QPushButton *>(QStringLiteral("settingsButton"))->click();
    EXPECT_EQ(calls.dismiss, 2);
    ASSERT_TRUE(waitFor([&] { return calls.openSettings == 1; }));

    content.findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
    EXPECT_EQ(calls.quit, 1);
}

TEST(TrayPanel, DropsFromTheTrayIconInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(340, 300);
    struct Case {
        const char *name;
        QRect anchor;
        QPoint origin;
    };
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

    EXPECT_EQ(MenuBarExtraWindow::anchorFor({600, 0, 24, 24}, {5, 5}), QRect(600, 0, 24, 24));
    EXPECT_EQ(MenuBarExtraWindow::anchorFor(QRect(), {5, 5}), QRect(5, 5, 1, 1));
}

TEST(TrayPanel, LogsHowLongItTookToOpen)
{
    LogCapture log;
    ManualClock clock;
    MenuBarPanelOpenMonitor monitor(clock);
    monitor.install();

    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    monitor.setPanelWindow(&panel);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    EXPECT_TRUE(log.messages(QStringLiteral("menubar")).isEmpty());

    // Without a click on the tray icon, the panel becoming active is not an opening.
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &panel; }));
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    panel.hide();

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
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.openCount(), 0);
    namedLikeThePanel.hide();
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(waitFor([&] { return monitor.openCount() == 1; }));
    EXPECT_EQ(log.messages(QStringLiteral("menubar")),
              QStringList{QStringLiteral("Menu bar panel open #1: click→appear 85 ms, click→key 92 ms")});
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
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
    EXPECT_EQ(window.width(), AppMenuBarContent::kWidth);
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));

    window.popUp({600, 0, 24, 24});
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());

    window.popUp({600, 0, 24, 24});
    window.toggle({600, 0, 24, 24});
    EXPECT_FALSE(window.isVisible()) << "a click on the tray icon while the panel is up closes it";
    // Each showing asked for the device names; the answers come back before the status goes.
    ASSERT_TRUE(waitFor([&] { return !camera.isLookingUpNames(); }));
    QCoreApplication::processEvents();
}
