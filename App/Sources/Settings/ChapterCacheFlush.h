#pragma once

#include <QString>

namespace quil {

// Deletes the chapter copies both composing engines keep, so they are made
// again from the current chapters: the script's hidden ".intro.", ".outro."
// and ".intermediate" files in the master content folder, and the files of the
// built-in engine's cache folder. Only regular files and symbolic links are
// removed, never a folder or anything inside one. Main thread.
struct ChapterCacheFlush {
    int removed = 0;
    int failed = 0;

    static constexpr auto kCacheFolderName = "ChapterCacheForAVFoundation";

    static ChapterCacheFlush run(const QString &masterFolder, const QString &cacheFolder);
    // "Removed 3 cached files; …", with " (1 failed)" after the count when some stayed.
    QString message() const;
};

} // namespace quil
