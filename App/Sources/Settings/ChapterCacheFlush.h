#pragma once

#include <QString>

namespace quil {

class UserDefaults;

// Deletes the chapter copies both composing engines keep, so they are made
// again from the current chapters: the script's hidden ".intro-…" and
// ".outro-…" copies, which it keeps beside the movies it composes in the jobs'
// working folder; the hidden ".intro.", ".outro." and ".intermediate" files an
// older script left in the master content folder; and the files of the
// built-in engine's cache folder. Only regular files and symbolic links are
// removed, never a folder or anything inside one (the script's own work
// folders stay). `run` reads and writes the disk: call it off the main thread.
struct ChapterCacheFlush {
    int removed = 0;
    int failed = 0;

    static constexpr auto kCacheFolderName = "ChapterCacheForAVFoundation";

    struct Folders {
        QString working; // where the jobs compose, and the script keeps its copies
        QString master;  // the master content folder, the chapters' own
        QString cache;   // the built-in engine's cache folder
    };
    // The folders of this install; creates none of the three.
    static Folders folders(const UserDefaults &defaults);
    static ChapterCacheFlush run(const Folders &folders);
    // "Removed 3 cached files; …", with " (1 failed)" after the count when some stayed.
    QString message() const;
};

} // namespace quil
