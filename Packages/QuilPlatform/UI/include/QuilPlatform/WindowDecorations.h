#pragma once

class QWidget;

namespace quil {

// Whether the window manager draws its frame and title bar around a top-level
// window, switched on the window as it is: Qt's frameless flag would destroy and
// recreate the native window, which hides it and loses its place. On X11 this
// is the window's _MOTIF_WM_HINTS decorations; elsewhere (offscreen tests) only
// the wish is kept. Main thread.
class WindowDecorations {
public:
    WindowDecorations() = delete;

    static void setDecorated(QWidget *window, bool decorated);
    // False for a frameless window and for one whose decorations were turned off here.
    static bool isDecorated(const QWidget *window);
};

} // namespace quil
