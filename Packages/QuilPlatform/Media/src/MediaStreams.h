#pragma once

// Opening files, decoders, encoders and muxers, shared by the composition
// writer, the joiner and the image generator. Private to QuilPlatformMedia.

#include "FFmpegPtr.h"

#include "QuilPlatform/MovieFileType.h"

#include <QuilPlatform/CancelToken.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace quil::ffmpeg {

// Opens a movie for reading; with `readStreamInfo`, decodes a little of each
// stream to complete what its header leaves out.
InputFormatPtr openInput(const QString &path, bool readStreamInfo);

// Opens a movie for reading and reads its streams' information from the
// samples only when the header leaves some of it open: an MP4 or QuickTime
// header that gives every video and audio track its codec, times, size and
// rate, or sample rate and channels, is taken as it is. Finding it out from
// the samples decodes pictures of every movie, longer than copying it takes.
// A fragmented take's header leaves its times open, so it is read in full,
// as is any other container.
InputFormatPtr openDescribedInput(const QString &path);

// An opened decoder for one stream, using as many threads as suit it.
CodecContextPtr openDecoder(const AVStream *stream, const QString &path);

// A muxer for `path` in `fileType`; the file is opened when the header is written.
OutputFormatPtr createOutput(const QString &path, MovieFileType fileType);

// Opens the file and writes the header; the index ends up at the front. With
// `indexRoom`, that many bytes are kept free after the header and the index
// is written into them when the movie ends: one pass over the file, provided
// the room suffices (see indexRoomFor). Without, the whole file is rewritten
// after it ends to move the index forward. The file is written through a
// large buffer in big sequential writes.
void writeHeader(AVFormatContext *output, const QString &path, std::optional<std::int64_t> indexRoom = std::nullopt);

// Room that holds the index of a movie of at most `samples` samples, whatever
// the muxer's tables make of them.
std::int64_t indexRoomFor(std::int64_t samples);

// Writes the trailer, then flushes and closes the file; throws PlatformError
// when any of it fails.
void finishOutput(AVFormatContext *output, const QString &path);

// Sends `frame` (nullptr: end of stream) to `encoder` and writes every packet
// it gives back to `stream`, in the encoder's time base.
void encodeAndWrite(AVCodecContext *encoder, const AVFrame *frame, AVFormatContext *output, AVStream *stream,
                    AVPacket *packet);

// Whether a decoder's failure means damaged data, which is left out as
// players leave it out (decoders report it with many codes, -1 included),
// rather than a failure of the decoder itself (out of memory).
bool isDamagedData(int code);

// Throws PlatformError(EINVAL) with `what` when `condition` does not hold.
void require(bool condition, const QString &what);

} // namespace quil::ffmpeg
