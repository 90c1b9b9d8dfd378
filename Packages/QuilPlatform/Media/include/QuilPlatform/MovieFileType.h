#pragma once

namespace quil {

// The container a movie is written in: MPEG-4 (".mp4", ".m4v", ...) or a
// QuickTime movie (".mov"). Both hold the same H.264 and AAC tracks.
enum class MovieFileType { MPEG4, QuickTime };

} // namespace quil
