#pragma once

#include <QuilPlatform/AutostartEntry.h>

#include <QString>

#include <optional>

namespace quil {

// Launch at login for the running application: its autostart entry, read
// afresh at every call (the desktop's start-up settings may change it at any
// time), and the texts that name and explain each status. Stateless; main thread.
class LoginItem {
public:
    using Status = AutostartEntry::Status;

    // The entry that starts this executable at login.
    static AutostartEntry mainApp();

    static Status status();
    static bool isEnabled();
    // Throw PlatformError when the desktop's entry cannot be written or removed.
    static void registerItem();
    static void unregisterItem();
    // Opens the autostart folder, where the entry lives, in the file manager.
    static void openSystemSettings();

    // The program the entry starts: this executable.
    static QString bundlePath();
    // Whether it runs from the system's install prefix ("/usr/"), where a
    // package put it and where it stays; a build folder may move or vanish.
    static bool isInApplicationsFolder();

    // ".enabled" and the like; "unknown (7)" for a number outside the four.
    static QString statusName(Status status);
    // One sentence on the status; nothing for an unknown number.
    static std::optional<QString> statusExplanation(Status status);
};

} // namespace quil
