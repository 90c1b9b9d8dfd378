#include "QuilPlatform/TrimRemuxer.h"

#include "FFmpegPtr.h"
#include "MediaStreams.h"
#include "RemuxEditList.h"

#include "QuilPlatform/PlatformError.h"


#include <deque>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace quil {

namespace {

PlatformError remuxError(const QString &text)
{
    return PlatformError(QStringLiteral("FFmpeg"), AVERROR_INVALIDDATA, text);
}

bool isCopied(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// One copied track: where its packets go and the cut in its own time base.
struct Track {
    int output = -1;
    bool video = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool started = false; // a video track waits for its first keyframe
    bool done = false;
    // Video packets past the end, held until it is known whether a later
    // packet before the end needs them to decode.
    std::deque<ffmpeg::PacketPtr> held;
};

} // namespace

struct TrimRemuxer::Impl {
    QString source;
    ffmpeg::InputFormatPtr input;
};

TrimRemuxer::TrimRemuxer() : m_impl(std::make_unique<Impl>()) {}
TrimRemuxer::TrimRemuxer(TrimRemuxer &&) noexcept = default;
TrimRemuxer &TrimRemuxer::operator=(TrimRemuxer &&) noexcept = default;
TrimRemuxer::~TrimRemuxer() = default;

TrimRemuxer TrimRemuxer::open(const QString &source)
{
    TrimRemuxer remuxer;
    remuxer.m_impl->source = source;
    remuxer.m_impl->input = ffmpeg::openDescribedInput(source);
    AVFormatContext *context = remuxer.m_impl->input.get();
    bool any = false;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        any = any || isCopied(context->streams[i]);
    if (!any)
        throw remuxError(QStringLiteral("no video or audio track in ") + source);
    return remuxer;
}

void TrimRemuxer::write(const QString &destination, MovieFileType fileType, MediaTime start, MediaTime end,
                        const CancelToken &token) const
{
    AVFormatContext *in = m_impl->input.get();
    if (!start.isValid() || !end.isValid() || end <= start)
        throw remuxError(QStringLiteral("empty range"));

    ffmpeg::OutputFormatPtr out = ffmpeg::createOutput(destination, fileType);
    AVFormatContext *outContext = out.get();

    const AVRational startBase{int(1), int(start.timescale())};
    const AVRational endBase{int(1), int(end.timescale())};
    std::vector<Track> tracks(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *from = in->streams[i];
        if (!isCopied(from)) {
            from->discard = AVDISCARD_ALL;
            continue;
        }
        AVStream *to = avformat_new_stream(outContext, nullptr);
        if (!to)
            throw std::bad_alloc();
        ffmpeg::check(avcodec_parameters_copy(to->codecpar, from->codecpar), QStringLiteral("copy track parameters"));
        // Tags differ between QuickTime and MPEG-4; let the muxer choose its own.
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        to->disposition = from->disposition;
        av_dict_copy(&to->metadata, from->metadata, 0);
        // The display matrix (rotation) and other stream side data travel along.
        for (int s = 0; s < from->nb_side_data; ++s) {
            const AVPacketSideData &side = from->side_data[s];
            uint8_t *data = av_stream_new_side_data(to, side.type, side.size);
            if (!data)
                throw std::bad_alloc();
            std::memcpy(data, side.data, side.size);
        }
        Track &track = tracks[i];
        track.output = to->index;
        track.video = from->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        track.started = !track.video;
        track.start = av_rescale_q(start.value(), startBase, from->time_base);
        track.end = av_rescale_q(end.value(), endBase, from->time_base);
    }

    // Room for the index up front, so that the file is written once; the cut
    // holds no more samples than its source.
    const std::optional<std::int64_t> sourceSamples = remux::storedSampleCount(m_impl->source);
    ffmpeg::writeHeader(outContext, destination,
                        sourceSamples ? std::optional(ffmpeg::indexRoomFor(*sourceSamples)) : std::nullopt);

    // Every track lands on the keyframe at or before the start; what lies
    // before the start is kept for decoding and hidden by the edit list.
    if (start.value() > 0) {
        const std::int64_t target = av_rescale_q(start.value(), startBase, AV_TIME_BASE_Q);
        ffmpeg::check(av_seek_frame(in, -1, target, AVSEEK_FLAG_BACKWARD), QStringLiteral("seek in ") + m_impl->source);
    }

    // Packets shown within the range; those before it only feed the decoder.
    std::int64_t shown = 0;
    const auto send = [&](Track &track, AVPacket *packet) {
        AVStream *from = in->streams[packet->stream_index];
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts + std::max<std::int64_t>(packet->duration, 1) > track.start)
            ++shown;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= track.start;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= track.start;
        packet->stream_index = track.output;
        av_packet_rescale_ts(packet, from->time_base, outContext->streams[track.output]->time_base);
        packet->pos = -1;
        ffmpeg::check(av_interleaved_write_frame(outContext, packet), QStringLiteral("write ") + destination);
    };

    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (true) {
        token.throwIfCancelled();
        const int status = av_read_frame(in, packet.get());
        if (status == AVERROR_EOF)
            break;
        ffmpeg::check(status, QStringLiteral("read ") + m_impl->source);
        const int index = packet->stream_index;
        if (index < 0 || unsigned(index) >= tracks.size() || tracks[unsigned(index)].output < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        Track &track = tracks[unsigned(index)];
        if (track.done || (!track.started && !(packet->flags & AV_PKT_FLAG_KEY))) {
            av_packet_unref(packet.get());
            continue;
        }
        track.started = true;
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
        if (dts >= track.end) {
            // Decode order has passed the end: nothing later shows before it.
            track.done = true;
            track.held.clear();
            av_packet_unref(packet.get());
            bool all = true;
            for (const Track &t : tracks)
                all = all && (t.output < 0 || t.done);
            if (all)
                break;
            continue;
        }
        if (pts >= track.end) {
            if (track.video) {
                // Only these few past the end are kept aside; every other packet goes straight through.
                ffmpeg::PacketPtr owned = ffmpeg::makePacket();
                av_packet_move_ref(owned.get(), packet.get());
                track.held.push_back(std::move(owned));
            } else {
                av_packet_unref(packet.get());
            }
            continue;
        }
        // A packet shown before the end: the held ones precede it in decode order.
        while (!track.held.empty()) {
            send(track, track.held.front().get());
            track.held.pop_front();
        }
        send(track, packet.get());
    }
    if (shown == 0)
        throw remuxError(QStringLiteral("no samples in the range"));
    ffmpeg::finishOutput(outContext, destination);
    out.reset();
    remux::limitPresentation(destination, (end - start).convertedTo(end.timescale()).value(), end.timescale());
}

} // namespace quil
