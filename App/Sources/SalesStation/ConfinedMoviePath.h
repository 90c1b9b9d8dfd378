#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// A movie path that came from outside (the station bus), made safe to open:
// its canonical form (symbolic links resolved) when that is a regular file
// with the extension "mp4", "mov" or "m4v" (any case) inside one of `roots`
// (each canonicalised too; a missing root holds nothing). Nothing otherwise,
// a folder included. Blocks on a few stat calls; any thread.
std::optional<QString> confinedMoviePath(const QString &path, const QStringList &roots);

} // namespace quil
