#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quil::remux {

// Shortens every track's edit list, and the movie and track durations, to at
// most `duration` (in `timescale` units) in a finished MP4 or QuickTime file.
// FFmpeg's muxer ends an edit at the last packet it was given, but the frames
// just past a cut may be needed to decode the frames before it. Throws
// PlatformError when the file cannot be read or written.
void limitPresentation(const QString &path, std::int64_t duration, std::int32_t timescale);

// The samples an MP4 or QuickTime file holds, summed over its tracks: those
// its movie header indexes and those of its movie fragments. Read from the
// boxes alone, so a fragmented file need not be parsed up to its end.
// Nothing when the file has no movie header or a box runs past its end (a
// take cut short): then the count is unknown.
std::optional<std::int64_t> storedSampleCount(const QString &path);

} // namespace quil::remux
