#pragma once

#include <QString>

#include <cstdint>

namespace quil::remux {

// Shortens every track's edit list, and the movie and track durations, to at
// most `duration` (in `timescale` units) in a finished MP4 or QuickTime file.
// FFmpeg's muxer ends an edit at the last packet it was given, but the frames
// just past a cut may be needed to decode the frames before it. Throws
// PlatformError when the file cannot be read or written.
void limitPresentation(const QString &path, std::int64_t duration, std::int32_t timescale);

} // namespace quil::remux
