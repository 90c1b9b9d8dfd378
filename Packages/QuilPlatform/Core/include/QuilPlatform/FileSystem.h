#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quil {

// File operations that other programs and a crash can observe safely: a file
// appears under its final name only when complete, a rename that must not
// replace never does, and a name taken from outside input stays inside its
// folder. Stateless; every function may be called from any thread, and each
// one blocks, so callers on the main thread go through runInBackground.
class FileSystem {
public:
    enum class Overwrite { Refuse, Replace };

    // Writes through QSaveFile: the old content stays until the new one is
    // complete and flushed, then the folder is synced. Creates no folders.
    static void writeAtomically(const QString &path, const QByteArray &data); // throws PlatformError

    // Refuse: an existing target gives PlatformError code EEXIST and both files
    // stay intact. Replace: an existing target is replaced atomically.
    static void rename(const QString &from, const QString &to, Overwrite mode); // throws PlatformError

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

    // The path of the entry of `folder` whose name equals `name` ignoring case
    // and Unicode normalisation, as the original's file system matched names; an
    // exact match is preferred. Empty when there is none or the folder is missing.
    static std::optional<QString> findIgnoringCase(const QString &folder, const QString &name);

    // Creates `folder` and its missing parents; an existing folder is fine. A
    // file in the way gives EEXIST (the folder itself) or ENOTDIR (a parent);
    // any other failure carries the errno of the step that failed.
    static void createFolder(const QString &folder); // throws PlatformError

    // Flushes the folder itself, so that a rename into it survives a crash.
    static void syncFolder(const QString &folder); // throws PlatformError
};

} // namespace quil
