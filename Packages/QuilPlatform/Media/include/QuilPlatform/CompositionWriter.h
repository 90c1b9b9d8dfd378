#pragma once

#include <QSize>
#include <QString>

#include <QuilPlatform/CancelToken.h>

#include <functional>

#include "QuilPlatform/MediaComposition.h"
#include "QuilPlatform/MovieFileType.h"

namespace quil {

// Renders a MediaComposition into one H.264 (High profile, libx264) and AAC
// movie: every segment is decoded, turned upright, stretched to the frame
// size with square pixels, and sampled at the composition's constant frame
// rate; audio is resampled to 48 kHz stereo and cut or padded with silence to
// each segment's video length, so it never drifts from one segment to the
// next. The movie's index is written at the front of the file.
// Stateless; write() blocks, so call it off the main thread.
class CompositionWriter {
public:
    struct VideoSettings {
        // Width and height of the written picture; odd values are rounded down to even.
        QSize size;
        // Rate control: an average bit rate in bits per second when positive,
        // otherwise a constant quality (x264's CRF, lower is better).
        qint64 averageBitRate = 0;
        int constantQuality = 23;
        // At most this many frames between key frames; 0 lets the encoder choose.
        int keyFrameInterval = 0;
        // x264's speed preset.
        QString speedPreset = QStringLiteral("veryfast");
        // Called on the writing thread as pictures are written, with the share
        // of the composition's pictures written so far (0…1), at most once per
        // hundredth; optional.
        std::function<void(double fraction)> progress;
    };

    // Writes `composition` to `path` (its folder must exist), replacing any
    // file there. Throws PlatformError when a part cannot be read or decoded or
    // the movie cannot be written, CancellationError once `token` is
    // cancelled; the file at `path` may then be partial, so callers write under
    // a temporary name.
    static void write(const MediaComposition &composition, const QString &path, MovieFileType fileType,
                      const VideoSettings &video, const CancelToken &token);

    // The even size written for a requested one: each side truncated, then
    // rounded down to even (4:2:0 pictures), and at least 2.
    static QSize evenSize(QSizeF requested);
};

} // namespace quil
