#pragma once

#include <QString>

namespace quil {

// The few file steps of the upload engine that must never silently replace a
// file or leave a half-written one under a final name. Blocking; any thread.
// Each returns 0 or the errno of the failure.

// Renames without ever replacing: renameat2(RENAME_NOREPLACE), or, where the
// file system refuses that flag, a hard link and unlink (which fails on an
// existing target too).
int renameNoReplace(const QString &from, const QString &to);

// Copies a regular file to `to`, which must not exist (created exclusively).
int copyFileExclusive(const QString &from, const QString &to);

// The system's text for an errno.
QString errorText(int error);

} // namespace quil
