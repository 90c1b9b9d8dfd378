/*
 * Checks how the window to return to is picked from a front-to-back list, using made-up windows so
 * no display is involved. The first window on the ordinary layer with a known owner other than the
 * given process wins. The other tests cover process checks and the behaviour on platforms other
 * than X11.
 */
#include <QuilPlatform/Workspace.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quil;

namespace {

using Window = Workspace::OnScreenWindow;
constexpr qint64 kOwn = 100;

// Layer and pid are optional because either may be unreadable on a real window; nullopt stands for
// that, not for 0.
Window window(quint32 id, std::optional<int> layer, std::optional<qint64> pid)
{
    Window w;
    w.windowID = id;
    w.layer = layer;
    w.pid = pid;
    return w;
}

struct FrontmostCase {
    const char *name;
    QList<Window> windows; // front to back
    std::optional<quint32> chosen;
};

} // namespace

TEST(WorkspaceWindows, TheFrontmostOrdinaryWindowOfAnotherProcessIsChosen)
{
    // Layer 0 is the ordinary one. In the second case window 1 is our own, so 2 is chosen, and 3
    // is never preferred as it lies further back.
    const QList<FrontmostCase> cases = {
        {"another application in front", {window(1, 0, 200), window(2, 0, kOwn)}, 1},
        {"our own windows are passed over", {window(1, 0, kOwn), window(2, 0, 300), window(3, 0, 400)}, 2},
        {"floating panels and docks are passed over",
         {window(1, Workspace::kFloatingLayer, 200), window(2, Workspace::kDockLayer, 300), window(3, 0, 400)}, 3},
        {"a window whose layer cannot be read is passed over", {window(1, std::nullopt, 200), window(2, 0, 300)}, 2},
        {"a window that names no owner is passed over", {window(1, 0, std::nullopt), window(2, 0, 300)}, 2},
        {"only our own windows: none", {window(1, 0, kOwn), window(2, Workspace::kFloatingLayer, kOwn)}, std::nullopt},
        {"no windows at all: none", {}, std::nullopt},
    };
    for (const FrontmostCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Window> chosen = Workspace::frontmostOtherWindow(c.windows, kOwn);
        // Compares ids only, with no window mapped to nullopt so that an empty result can be
        // expected as well.
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->windowID) : std::nullopt, c.chosen);
    }
}

TEST(WorkspaceWindows, RunningProcessesAreTold)
{
    EXPECT_TRUE(Workspace::isProcessRunning(QCoreApplication::applicationPid()));
    // To POSIX kill, 0 and -1 mean a process group and all processes, not a single one; here both
    // have to count as not running.
    EXPECT_FALSE(Workspace::isProcessRunning(0));
    EXPECT_FALSE(Workspace::isProcessRunning(-1));
}

TEST(WorkspaceWindows, OffX11ThereAreNoWindowsAndNothingIsActivated)
{
    // On X11 the list would depend on the windows open at the time, so the test applies to other
    // platforms only.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs off X11";
    EXPECT_TRUE(Workspace::onScreenWindows().isEmpty());
    EXPECT_FALSE(Workspace::activateWindow(1));
    Workspace::deactivateApplication(); // does nothing, and nothing breaks
}
