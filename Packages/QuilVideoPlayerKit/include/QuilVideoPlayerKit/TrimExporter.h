#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace quil {

// Writes a time range of a movie file to a new movie file without
// re-encoding. Keeps no state; calls may run at once from any thread with an
// event loop, and meet only at the files they use.
namespace TrimExporter {

// Writes [startSeconds, endSeconds] of `source` (times rounded to 1/600 s) to
// `destination`, as a QuickTime movie when the source's extension is "mov" in
// any case, otherwise as MPEG-4. A file already at the destination is removed
// first, missing folders are created, and the movie is written under a
// temporary name and renamed into place, so a failed export leaves nothing
// under the destination's name. Throws TrimError::invalidRange (nothing on
// disk changes), TrimError::exportFailed, or PlatformError when the
// destination's folder cannot be created. The work runs off the caller's thread.
QCoro::Task<> exportMovie(QUrl source, QUrl destination, double startSeconds, double endSeconds);

} // namespace TrimExporter

} // namespace quil
