#pragma once

#include <QString>

#include <memory>

#include "QuilPlatform/CancelToken.h"
#include "QuilPlatform/MediaTime.h"
#include "QuilPlatform/MovieFileType.h"

namespace quil {

// Cuts a time range out of a movie without re-encoding: the video and audio
// packets are copied from the keyframe at or before the start, and an edit
// list makes the new movie show exactly the range, from the asked frame on.
// Blocking: run it off the main thread. One object per cut; not shared
// between threads.
class TrimRemuxer {
public:
    // Opens the source. Throws PlatformError when it is missing, not a movie
    // FFmpeg reads, or has neither video nor audio.
    static TrimRemuxer open(const QString &source);

    TrimRemuxer(TrimRemuxer &&) noexcept;
    TrimRemuxer &operator=(TrimRemuxer &&) noexcept;
    ~TrimRemuxer();

    // Writes [start, end) of the source to `destination`, replacing what is
    // there. Throws PlatformError on any failure (including a range that holds
    // no samples) and CancellationError when `token` is cancelled; a partial
    // file may then remain at `destination`.
    void write(const QString &destination, MovieFileType fileType, MediaTime start, MediaTime end,
               const CancelToken &token = CancelToken()) const;

private:
    TrimRemuxer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil
