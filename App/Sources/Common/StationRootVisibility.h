#pragma once

class QHideEvent;
class QShowEvent;

namespace quil {

// What a show or hide event of a station's root view means for its station.
// The window system minimising, iconifying ("Show desktop") or restoring the
// station window makes Qt send spontaneous show and hide events to every
// widget in it: the station is still open then, and must keep listening to
// the scanner and the bus. Nor does a station window hidden to the tray stop
// its station. Only the application showing or taking away the view counts.
// No state; main thread.
class StationRootVisibility {
public:
    enum class Change {
        comesOnScreen,
        leavesScreen,
        windowSystem, // minimised, iconified or restored: nothing changes for the station
        hiddenToTray, // the station window hidden with its station running
    };

    static Change of(const QShowEvent &event);
    static Change of(const QHideEvent &event);
};

} // namespace quil
