// Stacking, focus and workspaces only a real X server with a window manager
// shows. Run by the "QuilVideoAppOnX11" test under Xvfb with openbox
// (run-on-x11.sh); skipped on any other platform.
#include <QuilTestSupport/WaitFor.h>

#include "Common/StationNavigation.h"
#include "Common/StandaloneAlertView.h"
#include "Common/StandalonePromptPanel.h"
#include "Common/StandalonePrompts.h"

#include <QuilPlatform/FloatingWindow.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "X11Session.h"

using namespace quil;
using namespace quil::test;

TEST(StandalonePromptsOnX11, FloatsAboveEverythingOnEveryWorkspaceAndTakesTheKeys)
{
    X11 x11;
    if (!x11.available())
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, 15s))
        << "no window manager";
    ASSERT_TRUE(waitFor([&] { return !x11.rootProperty("_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).empty(); }));
    ASSERT_GE(x11.rootProperty("_NET_NUMBER_OF_DESKTOPS", XCB_ATOM_CARDINAL).front(), 2u);

    // The station window is hidden; another window of ours has the focus, and
    // the floating Video Status panel is up.
    QMainWindow station;
    StationNavigation::shared().setStationWindow(&station);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(600, 400);
    other.show();
    QWidget videoStatus(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    videoStatus.setWindowTitle(QStringLiteral("Video Status"));
    StationNavigation::shared().addVideoStatusPanel(&videoStatus);
    videoStatus.resize(300, 300);
    videoStatus.show();
    ASSERT_TRUE(waitFor([&] { return stackingIndex(x11, &other) >= 0 && stackingIndex(x11, &videoStatus) >= 0; }));

    int answered = 0;
    OperatorPrompt::Action keep;
    keep.title = QStringLiteral("Keep");
    keep.role = OperatorPrompt::Action::Role::defaultAction;
    keep.perform = [&answered] { ++answered; };
    OperatorPrompt::Action discard;
    discard.title = QStringLiteral("Discard");
    discard.role = OperatorPrompt::Action::Role::cancel;
    StandalonePrompts prompts;
    prompts.showAlert(OperatorPromptKind::recordingInterrupted(),
                      {QStringLiteral("Recording interrupted"), QString(), {discard, keep}});
    QPointer<StandalonePromptPanel> panel = prompts.panel();
    ASSERT_TRUE(panel);
    const auto panelId = quint32(panel->winId());

    // On top of the Video Status panel, and the active window.
    ASSERT_TRUE(waitFor([&] {
        const auto active = x11.rootProperty("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return !active.empty() && active.front() == panelId;
    })) << "the panel takes the focus";
    ASSERT_TRUE(waitFor([&] {
        const qsizetype index = stackingIndex(x11, panel);
        return index >= 0 && index > stackingIndex(x11, &videoStatus) && index > stackingIndex(x11, &other);
    })) << "above every other window";
    EXPECT_TRUE(contains(x11.property(panelId, "_NET_WM_STATE", XCB_ATOM_ATOM), x11.atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(FloatingWindow::isOnAllWorkspaces(panel));

    // Another workspace: the normal window goes, the panel stays.
    const quint32 desktop = x11.rootProperty("_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL).front();
    x11.switchToDesktop(desktop == 0 ? 1 : 0);
    ASSERT_TRUE(waitFor([&] { return !x11.viewable(quint32(other.winId())); })) << "the workspace did not change";
    EXPECT_TRUE(x11.viewable(panelId));
    x11.switchToDesktop(desktop);
    ASSERT_TRUE(waitFor([&] { return x11.viewable(quint32(other.winId())); }));

    // Return typed on the real keyboard answers once, with the default action.
    ASSERT_TRUE(waitFor([&] {
        const auto active = x11.rootProperty("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return !active.empty() && active.front() == panelId;
    }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(waitFor([&] { return answered == 1; }));
    EXPECT_FALSE(prompts.current());
    ASSERT_TRUE(waitFor([&] { return panel.isNull(); }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 1);
}
