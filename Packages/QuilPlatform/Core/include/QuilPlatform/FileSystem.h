#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "QuilPlatform/Clock.h"

namespace quil {

// File operations that other programs and a crash can observe safely: a file
// appears under its final name only when complete, a rename that must not
// replace never does, and a name taken from outside input stays inside its
// folder. Stateless; every function may be called from any thread, and each
// one blocks, so callers on the main thread go through runInBackground.
class FileSystem {
public:
    enum class Overwrite { Refuse, Replace };

    // Writes a hidden temporary beside `path`, checking every write, the sync
    // and the close, and renames it into place only when complete, then syncs
    // the folder: on any failure (a full disk included) the old content stays
    // byte for byte and PlatformError is thrown. A replaced file keeps its
    // permissions. Creates no folders.
    static void writeAtomically(const QString &path, const QByteArray &data); // throws PlatformError

    // Refuse: an existing target gives PlatformError code EEXIST and both files
    // stay intact. Replace: an existing target is replaced atomically. Where the
    // file system refuses renameat2's RENAME_NOREPLACE (EINVAL or ENOSYS, as
    // FUSE and some network file systems do), a file is linked under the new
    // name and the old name removed, which never replaces either.
    static void rename(const QString &from, const QString &to, Overwrite mode); // throws PlatformError

    // The renameat2(RENAME_NOREPLACE) call that rename, move and copy make; a
    // test puts in one that fails as a file system refusing the flag would.
    // Returns 0, or -1 with errno set. nullptr restores the system call.
    using RenameNoReplaceCall = int (*)(const char *from, const char *to);
    static void setRenameNoReplaceCallForTesting(RenameNoReplaceCall call);

    // A rename when both lie on one file system; across file systems the file is
    // copied to a hidden temporary name beside the target, flushed, renamed into
    // place (honouring mode) and then the source is removed. A partial file
    // never appears under `to`. Moves regular files only across file systems.
    static void move(const QString &from, const QString &to, Overwrite mode); // throws PlatformError

    // Copies a regular file durably, keeping its permissions and times: a hidden
    // temporary name beside the target, flushed, renamed into place (honouring
    // mode), then the folder is synced.
    static void copy(const QString &from, const QString &to, Overwrite mode); // throws PlatformError

    // Whether a name from outside input may become one path component: refuses
    // empty, ".", "..", any '/', NUL and other control characters.
    static bool isSafeChildName(const QString &name);

    // folder + "/" + name once the name passed isSafeChildName and the cleaned
    // result lies inside `folder`; otherwise throws PlatformError (POSIX, EINVAL).
    static QString childPath(const QString &folder, const QString &name);

    // Whether two names (or parts of names, such as a customer ID) are one name
    // to the original's file system: equal ignoring letter case and Unicode
    // normal form, so a decomposed "Zoë" on disk is the precomposed one typed.
    // Every comparison of names the station builds goes through here.
    static bool sameName(QStringView a, QStringView b);

    // The form sameName compares: equal keys exactly when sameName holds. For
    // sets and maps of names. A name handed over is keyed in its own buffer.
    static QString nameKey(QStringView name);
    static QString nameKey(QString &&name);
    // Plain ASCII: in every normal form already, and folded by lower case
    // alone, so its key is its lower case.
    static bool isPlainAscii(QStringView name);

    // The path of the entry of `folder` whose name is sameName as `name`; an
    // exact match is preferred. Empty when there is none or the folder is missing.
    static std::optional<QString> findIgnoringCase(const QString &folder, const QString &name);

    // Creates `folder` and its missing parents; an existing folder is fine. A
    // file in the way gives EEXIST (the folder itself) or ENOTDIR (a parent);
    // any other failure carries the errno of the step that failed.
    static void createFolder(const QString &folder); // throws PlatformError

    // Flushes the folder itself, so that a rename into it survives a crash.
    static void syncFolder(const QString &folder); // throws PlatformError

    // Every file this application writes before it is complete lies beside
    // its final name under a hidden name ending in ".part" (copy() and move()
    // above included), so that what a killed process left can be told from
    // anything else in the folder.
    static bool isTemporaryName(const QString &name);

    // How long the owner of a temporary may leave it untouched while still
    // using it: past this, no live process writes or renames it any more.
    static constexpr std::chrono::hours kTemporaryLifetime{1};

    // Removes the entries of `folder` that `isTemporary` recognises and that
    // nobody has written, renamed or linked for longer than `lifetime`: the
    // temporaries a killed process left. Age counts from the later of the
    // file's modification and status change, as copy() gives its temporary
    // the source's modification time. A fresh temporary another process may
    // still be writing is never touched; failures are ignored.
    static void removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &)> &isTemporary,
                                       Clock &clock = Clock::system(),
                                       std::chrono::seconds lifetime = kTemporaryLifetime);
};

} // namespace quil
