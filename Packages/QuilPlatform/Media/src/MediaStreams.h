#pragma once

// Opening files, decoders, encoders and muxers, shared by the composition
// writer, the joiner and the image generator. Private to QuilPlatformMedia.

#include "FFmpegPtr.h"

#include "QuilPlatform/MovieFileType.h"

#include <QuilPlatform/CancelToken.h>

#include <QString>

namespace quil::ffmpeg {

// Opens a movie for reading; with `readStreamInfo`, decodes a little of each
// stream to complete what its header leaves out.
InputFormatPtr openInput(const QString &path, bool readStreamInfo);

// An opened decoder for one stream, using as many threads as suit it.
CodecContextPtr openDecoder(const AVStream *stream, const QString &path);

// A muxer for `path` in `fileType`; the file is opened when the header is written.
OutputFormatPtr createOutput(const QString &path, MovieFileType fileType);

// Opens the file and writes the header, with the index moved to the front when the file ends.
void writeHeader(AVFormatContext *output, const QString &path);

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
