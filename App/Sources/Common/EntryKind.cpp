/*
 * Sorts a path into a kind by its last suffix alone, without opening the file: "clip.MOV" is a
 * movie, "clip.mov.part" is Other.
 */
#include "Common/EntryKind.h"

#include <QFileInfo>

namespace quil {

EntryKind entryKindOf(const QString &path, bool isDirectory)
{
    // Tested first, so a folder named "day.mov" stays a folder.
    if (isDirectory)
        return EntryKind::Folder;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"mp4" || extension == u"mov" || extension == u"m4v")
        return EntryKind::Movie;
    if (extension == u"jpg" || extension == u"jpeg" || extension == u"png" || extension == u"heic")
        return EntryKind::Image;
    return EntryKind::Other;
}

} // namespace quil
