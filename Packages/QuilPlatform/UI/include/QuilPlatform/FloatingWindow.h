#pragma once

class QWidget;

namespace quil {

// What X11 window managers need to hear about our floating panels beyond
// Qt's own window flags. Main thread.
class FloatingWindow {
public:
    FloatingWindow() = delete;

    // Asks the window manager to show `window` on every workspace: through the
    // window's own properties before it is first shown, through the window
    // manager once it is up. Does nothing off X11 (offscreen tests).
    static void showOnAllWorkspaces(QWidget *window);
    // Whether the window manager was asked to (the window's _NET_WM_DESKTOP is
    // "all" or its _NET_WM_STATE holds _NET_WM_STATE_STICKY); false off X11.
    static bool isOnAllWorkspaces(QWidget *window);
};

} // namespace quil
