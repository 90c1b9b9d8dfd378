#pragma once

#include <QString>

#include <QuilPlatform/CancelToken.h>

#include "QuilPlatform/MediaComposition.h"
#include "QuilPlatform/MovieFileType.h"

namespace quil {

// Joins movies that share one encoding without decoding them: the compressed
// samples of each segment's video and audio are copied with their timestamps
// shifted to the segment's start. Audio past a segment's video end is
// dropped; a segment without audio gets encoded silence of its length, so the
// next segment's audio still starts with its first frame. The movie's index
// is written at the front of the file. The composition's frame size, rate and
// turns are ignored: the files are copied as they are.
// Stateless; join() blocks, so call it off the main thread.
class MediaJoiner {
public:
    // Writes the joined movie to `path` (its folder must exist), replacing any
    // file there. Throws PlatformError (domain "FFmpeg", code AVERROR(EINVAL))
    // before writing anything when the segments' codec parameters or codec
    // headers differ, so a caller can re-encode instead; PlatformError for a
    // part that cannot be read or a movie that cannot be written, and
    // CancellationError once `token` is cancelled. The file at `path` may then
    // be partial.
    static void join(const MediaComposition &composition, const QString &path, MovieFileType fileType,
                     const CancelToken &token);
};

} // namespace quil
