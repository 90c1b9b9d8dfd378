#pragma once

#include <QString>

namespace quil::localfiles {

// True when anything, a dangling link included, is at `path` (lstat).
bool exists(const QString &path);

// Flushes a written file to stable storage; throws PlatformError.
void flushToDisk(const QString &path);

// A second name for the file at `from`; false when the file system refuses.
bool hardLink(const QString &from, const QString &to);

} // namespace quil::localfiles
