#pragma once

#include <chrono>

class QWidget;

namespace quil {

// The opacity transition of the views laid over the record view in the small
// classes (the compact overlay, the mini bar): they fade in as they come and
// fade out before they go. Main thread.
class OpacityTransition {
public:
    OpacityTransition() = delete;

    // Shows `view`, fading it in over `duration` (at once for zero).
    static void enter(QWidget *view, std::chrono::milliseconds duration);
    // Fades `view` out over `duration` and then deletes it. It takes no
    // clicks from the start, so the layout that replaces it gets them.
    static void leave(QWidget *view, std::chrono::milliseconds duration);
};

} // namespace quil
