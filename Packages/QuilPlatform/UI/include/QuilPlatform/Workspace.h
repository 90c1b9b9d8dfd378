// Here: the file manager, through FileManager1.ShowItems on the session bus, else QDesktopServices.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quil {

// The desktop around the application: showing files in the file manager,
// and the other applications' windows (through the X11 window manager's
// stacking list; off X11 there are none). Main thread.
class Workspace {
public:
    // One window of the desktop as the window manager stacks it.
    struct OnScreenWindow {
        quint32 windowID = 0;
        // 0 for ordinary windows; higher for windows kept above them
        // (floating panels 3, docks 20); none when it cannot be read.
        std::optional<int> layer;
        // The owning process; none when the window does not say.
        std::optional<qint64> pid;

        friend bool operator==(const OnScreenWindow &, const OnScreenWindow &) = default;
    };

    static constexpr int kNormalLayer = 0;
    static constexpr int kFloatingLayer = 3;
    static constexpr int kDockLayer = 20;

    // The visible windows, front to back, without the desktop itself; empty off X11.
    static QList<OnScreenWindow> onScreenWindows();
    // The frontmost ordinary window whose owner is known and is not `ownPid`.
    static std::optional<OnScreenWindow> frontmostOtherWindow(const QList<OnScreenWindow> &windows, qint64 ownPid);
    // Whether a process with this id is running.
    static bool isProcessRunning(qint64 pid);
    // Asks the window manager to activate `windowID`; false off X11.
    static bool activateWindow(quint32 windowID);
    // Gives up the keyboard focus without moving any window; nothing off X11.
    static void deactivateApplication();

    // Shows the files selected in the file manager (the freedesktop
    // FileManager1.ShowItems call on the session bus); when no file manager
    // answers, opens the folder of the first file instead. Returns at once.
    static void revealFiles(const QStringList &paths);
    // Opens a folder in the file manager (xdg-open, when the desktop names a
    // program for folders). Returns at once.
    static void openFolder(const QString &path);

    // Told the folder that could not be shown because no file manager is
    // there to show it; without one the failure is a warning only.
    using RevealFailureHandler = std::function<void(const QString &folder)>;
    static void setRevealFailureHandler(RevealFailureHandler handler);
};

} // namespace quil
