#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quil {

// Turns any top-level window into a kiosk: borderless and full screen over
// the whole of its own screen (above the desktop's panels), refitted when the
// screens change, optionally left with Escape, and put back exactly as it was
// (flags, state and frame) on exit. A window in the desktop's own full-screen
// state leaves it first. Each change is logged at level info under the
// caller's category. Main thread only; the tables of windows it keeps hold no
// window alive.
class KioskWindowController {
public:
    KioskWindowController() = delete;

    // `onEscape` runs when Escape is pressed in the window with no modifier,
    // no dialog open over it and no text being edited; the key is then
    // swallowed. Without it Escape is not watched. Entering a kiosk twice
    // changes nothing.
    static void enter(QWidget *window, std::function<void()> onEscape, const QString &logCategory);
    // Nothing for a window that is not a kiosk (one still leaving the
    // desktop's full screen becomes a kiosk when that has ended).
    static void exit(QWidget *window, const QString &logCategory);

    static bool isKiosk(const QWidget *window);
    static bool isLeavingFullScreen(const QWidget *window);
};

} // namespace quil
