#include "MediaStreams.h"

#include <QuilPlatform/PlatformError.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace quil::ffmpeg {

namespace {

// Failures come back as return codes and reach the user through our errors;
// FFmpeg's own chatter on stderr (encoder statistics, notes) helps nobody.
void quietLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

bool hasFrameRate(const AVStream *stream)
{
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return true;
    }
    return false;
}

bool headerDescribesAll(const AVFormatContext *context)
{
    if (std::strncmp(context->iformat->name, "mov,", 4) != 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        const bool video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!video && !audio)
            continue;
        if (parameters->codec_id == AV_CODEC_ID_NONE || stream->duration == AV_NOPTS_VALUE
            || stream->start_time == AV_NOPTS_VALUE)
            return false;
        if (video && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && (parameters->width <= 0 || parameters->height <= 0 || !hasFrameRate(stream)))
            return false;
        if (audio && (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

} // namespace

InputFormatPtr openInput(const QString &path, bool readStreamInfo)
{
    quietLibraryLog();
    // A movie is a local file and nothing else: the "file:" prefix keeps a
    // name with a colon from being read as a protocol, and FFmpeg's file
    // protocol then allows only local files for whatever the movie refers to.
    const QByteArray url = "file:" + QFile::encodeName(path);
    AVFormatContext *raw = nullptr;
    // On failure FFmpeg frees the context itself.
    check(avformat_open_input(&raw, url.constData(), nullptr, nullptr), QStringLiteral("open ") + path);
    InputFormatPtr input(raw);
    if (readStreamInfo)
        check(avformat_find_stream_info(input.get(), nullptr), QStringLiteral("read the streams of ") + path);
    return input;
}

InputFormatPtr openDescribedInput(const QString &path)
{
    InputFormatPtr input = openInput(path, false);
    if (!headerDescribesAll(input.get()))
        check(avformat_find_stream_info(input.get(), nullptr), QStringLiteral("read the streams of ") + path);
    return input;
}

CodecContextPtr openDecoder(const AVStream *stream, const QString &path)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_DECODER_NOT_FOUND,
                            QStringLiteral("no decoder for a stream of ") + path);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), QStringLiteral("set up a decoder for ") + path);
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 0;
    check(avcodec_open2(decoder.get(), codec, nullptr), QStringLiteral("open a decoder for ") + path);
    return decoder;
}

OutputFormatPtr createOutput(const QString &path, MovieFileType fileType)
{
    quietLibraryLog();
    const QByteArray local = QFile::encodeName(path);
    AVFormatContext *raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, fileType == MovieFileType::QuickTime ? "mov" : "mp4",
                                         local.constData()),
          QStringLiteral("create ") + path);
    return OutputFormatPtr(raw);
}

void writeHeader(AVFormatContext *output, const QString &path, std::optional<std::int64_t> indexRoom)
{
    output->pb = openOutputFile(path);
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Packets gather in the output buffer and reach the file in large writes;
    // by default the muxer would flush it after every packet, one small write
    // each. Nothing reads this file before it is finished.
    output->flush_packets = 0;
    AVDictionary *rawOptions = nullptr;
    // The muxer's room option is an int; a movie that needs more is rewritten instead.
    const bool reserve = indexRoom && *indexRoom <= std::numeric_limits<int>::max();
    const int set = reserve ? av_dict_set_int(&rawOptions, "moov_size", *indexRoom, 0)
                            : av_dict_set(&rawOptions, "movflags", "+faststart", 0);
    const int result = set < 0 ? set : avformat_write_header(output, &rawOptions);
    DictionaryPtr options(rawOptions);
    check(result, QStringLiteral("write the header of ") + path);
}

std::int64_t indexRoomFor(std::int64_t samples)
{
    // Per sample at most: a size (4), a duration run (8), a composition
    // offset run (8), a sync entry (4), a partial-sync entry (4), a
    // dependency byte (1), a sample-group run (8), and a chunk of its own with
    // a 64-bit offset (8) and a chunk run (12): 57 bytes; the rest of the
    // header (codec setup, edit lists, metadata) fits in 64 KiB.
    return 64 * 1024 + 64 * std::max<std::int64_t>(samples, 0);
}

void finishOutput(AVFormatContext *output, const QString &path)
{
    check(av_write_trailer(output), QStringLiteral("finish ") + path);
    check(closeOutputFile(&output->pb), QStringLiteral("close ") + path);
}

void encodeAndWrite(AVCodecContext *encoder, const AVFrame *frame, AVFormatContext *output, AVStream *stream,
                    AVPacket *packet)
{
    check(avcodec_send_frame(encoder, frame), QStringLiteral("encode"));
    for (;;) {
        const int result = avcodec_receive_packet(encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result, QStringLiteral("encode"));
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes the packet's reference, success or not.
        check(av_interleaved_write_frame(output, packet), QStringLiteral("write a packet"));
    }
}

bool isDamagedData(int code)
{
    return code < 0 && code != AVERROR(ENOMEM) && code != AVERROR(EAGAIN) && code != AVERROR_EOF;
}

void require(bool condition, const QString &what)
{
    if (!condition)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR(EINVAL), what);
}

} // namespace quil::ffmpeg
