// Here: the file manager, through FileManager1.ShowItems on the session bus, else QDesktopServices.
#pragma once

#include <QString>
#include <QStringList>

namespace quil {

// The desktop around the application: showing files in the file manager.
// Main thread.
class Workspace {
public:
    // Shows the files selected in the file manager (the freedesktop
    // FileManager1.ShowItems call on the session bus); when no file manager
    // answers, opens the folder of the first file instead. Returns at once.
    static void revealFiles(const QStringList &paths);
    // Opens a folder in the file manager.
    static void openFolder(const QString &path);
};

} // namespace quil
