// The Video Status panel as a real window manager treats it. Run by the
// "QuilVideoAppOnX11" test under Xvfb with openbox (run-on-x11.sh); skipped on
// any other platform.
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QuilPlatform/FloatingWindow.h>
#include <QuilTestSupport/WaitFor.h>

#include <QLineEdit>

#include <gtest/gtest.h>

#include "X11Session.h"

using namespace quil;
using namespace quil::test;

TEST(VideoStatusPanelOnX11, StaysAboveANormalWindowOnEveryWorkspaceAndNeverTakesTheFocus)
{
    X11 x11;
    if (!x11.available())
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, 15s))
        << "no window manager";

    // The station's window has the focus, with the operator typing in it.
    QWidget station;
    station.setWindowTitle(QStringLiteral("Station"));
    auto *field = new QLineEdit(&station);
    station.setGeometry(50, 50, 600, 400);
    station.show();
    station.activateWindow();
    const auto stationId = quint32(station.winId());
    ASSERT_TRUE(waitFor([&] { return activeWindow(x11) == stationId && field->hasFocus(); }));

    VideoStatusPanelWindow panel;
    panel.setGeometry(100, 100, 280, 150);
    panel.show();
    const auto panelId = quint32(panel.winId());
    ASSERT_TRUE(waitFor([&] { return stackingIndex(x11, &panel) >= 0; }));
    EXPECT_TRUE(waitFor([&] { return stackingIndex(x11, &panel) > stackingIndex(x11, &station); }));
    EXPECT_TRUE(contains(x11.property(panelId, "_NET_WM_STATE", XCB_ATOM_ATOM), x11.atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(FloatingWindow::isOnAllWorkspaces(&panel));

    // Raising the station window leaves the panel above it.
    station.raise();
    station.activateWindow();
    ASSERT_TRUE(waitFor([&] { return activeWindow(x11) == stationId; }));
    EXPECT_TRUE(waitFor([&] { return stackingIndex(x11, &panel) > stackingIndex(x11, &station); }));

    // Shown again, the panel still leaves the focus where it was.
    panel.hide();
    ASSERT_TRUE(waitFor([&] { return !x11.viewable(panelId); }));
    panel.show();
    ASSERT_TRUE(waitFor([&] { return x11.viewable(panelId); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(activeWindow(x11), stationId);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(panel.isActiveWindow());
}
