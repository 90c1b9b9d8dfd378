// Here: the desktop clipboard, through QClipboard.
#pragma once

#include <QString>
#include <QStringList>

namespace quil {

// The general clipboard. Main thread.
class Pasteboard {
public:
    // Replaces the clipboard's content with plain text.
    static void setText(const QString &text);
    // Replaces the clipboard's content with the files' URIs, which file
    // managers and mail programs paste as the files; the text form lists
    // them one per line.
    static void setFileUris(const QStringList &paths);
};

} // namespace quil
