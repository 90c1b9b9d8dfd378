#pragma once

#include <QString>

namespace quil {

// Facts about the machine and operating system, for display. Any thread.
class SystemInfo {
public:
    // The distribution's name and release ("Debian GNU/Linux 12 (bookworm)").
    static QString osDescription();
    // The machine's model as its firmware names it (DMI product name, else the
    // device-tree model); "?" when neither can be read.
    static QString hardwareModel();
    // The first line of a small system file up to its first NUL, trimmed,
    // invalid UTF-8 replaced; "?" when it is missing, unreadable or empty.
    static QString readSystemString(const QString &path);
};

} // namespace quil
