#pragma once

// Between FFmpeg's timestamps and MediaTime. Private to QuilPlatformMedia.

#include "FFmpegPtr.h"

#include "QuilPlatform/MediaTime.h"

#include <cstdint>

namespace quil::ffmpeg {

// A timestamp counted in `timeBase`; invalid for AV_NOPTS_VALUE or a time base
// that does not fit MediaTime.
MediaTime mediaTime(std::int64_t timestamp, AVRational timeBase);

// The nearest timestamp in `timeBase`; AV_NOPTS_VALUE for an invalid time.
std::int64_t timestamp(MediaTime time, AVRational timeBase);

} // namespace quil::ffmpeg
