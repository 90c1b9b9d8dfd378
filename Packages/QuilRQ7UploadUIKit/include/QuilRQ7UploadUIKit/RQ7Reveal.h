#pragma once

#include <QString>

namespace quil {

// Showing upload files and folders in the file manager.
class RQ7Reveal {
public:
    // Shows the item selected when it exists, else opens the folder that
    // should hold it. Returns at once.
    static void reveal(const QString &path);
    static void openFolder(const QString &path);
    // A leading "~" as the home folder.
    static QString expandedPath(const QString &path);
};

} // namespace quil
