#pragma once

class QWidget;

namespace quil {

// Whether the application shows in the desktop's task bar and window switcher
// or runs from its tray icon alone: the Linux form of a program without a
// Dock icon. Off, every top-level window of the application (those shown
// later too) carries _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER;
// on, it carries neither. Menus, tooltips and popups are left alone. Off X11
// (offscreen tests) only the wish is kept on each window. Main thread, with a
// QApplication.
class TaskbarPresence {
public:
    TaskbarPresence() = delete;

    static void setApplicationShown(bool shown);
    static bool isApplicationShown();
    // Whether `window` is in the task bar: on X11 read back from the window's
    // _NET_WM_STATE, elsewhere the wish last applied to it.
    static bool isShown(const QWidget *window);
};

} // namespace quil
