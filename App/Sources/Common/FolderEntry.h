#pragma once

#include "Common/EntryKind.h"

#include <QDateTime>
#include <QString>

namespace quil {

// One item of a folder listing, identified by its path. Properties the file
// system does not give read as a file of size 0 dated the distant past.
struct FolderEntry {
    QString path;
    bool isDirectory = false;
    qint64 size = 0;
    QDateTime modified;

    QString name() const;
    EntryKind kind() const { return entryKindOf(path, isDirectory); }
    // Folders first, in descending name order (the newest day folder on top),
    // then files in ascending name order; names compare by code values.
    static bool displaysBefore(const FolderEntry &a, const FolderEntry &b);
    static QDateTime distantPast();
    friend bool operator==(const FolderEntry &, const FolderEntry &) = default;
};

} // namespace quil
