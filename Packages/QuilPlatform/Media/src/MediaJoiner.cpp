/*
 * Joins the segments of a composition into one movie by copying their encoded packets, without
 * encoding the pictures again. Joiner first opens and compares all parts, then creates the output
 * with one video track and, if any part has sound, one audio track. Each part's packets are cut at
 * its end, moved to its start on the joined timeline and written in order. Parts without sound get
 * encoded silence when others have some. The last decoding times written are shared by all parts,
 * since they must keep rising across seams.
 */
#include "QuilPlatform/MediaJoiner.h"

#include "FFmpegPtr.h"
#include "FFmpegTime.h"
#include "MediaStreams.h"
#include "RemuxEditList.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QuilPlatform/PlatformError.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace quil {

namespace {

using namespace ffmpeg;

// Compares the codec's setup data byte for byte, as a joined track carries just one copy. Two
// empty headers are equal, and memcmp is kept away from their pointers, which may be null.
bool sameHeader(const AVCodecParameters *a, const AVCodecParameters *b)
{
    return a->extradata_size == b->extradata_size
        && (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

// Time bases may differ, since packets are rescaled when copied.
bool sameVideo(const AVCodecParameters *a, const AVCodecParameters *b)
{
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height && a->format == b->format
        && a->profile == b->profile && sameHeader(a, b);
}

bool sameAudio(const AVCodecParameters *a, const AVCodecParameters *b)
{
    return a->codec_id == b->codec_id && a->sample_rate == b->sample_rate
        && a->ch_layout.nb_channels == b->ch_layout.nb_channels && sameHeader(a, b);
}

QString mismatch(const QString &path)
{
    return QStringLiteral("cannot join without re-encoding: the encoding of %1 differs").arg(path);
}

// One opened segment. The stream pointers belong to the input, and the segment belongs to the
// caller's composition, so both must outlive the part. A null audio means that the part is silent.
struct Part {
    const MediaComposition::Segment *segment;
    InputFormatPtr input;
    AVStream *video = nullptr;
    AVStream *audio = nullptr;
};

class Joiner {
public:
    Joiner(const MediaComposition &composition, const QString &path, MovieFileType fileType, const CancelToken &token)
        : m_composition(composition), m_path(path), m_fileType(fileType), m_token(token), m_packet(makePacket())
    {
    }

    // The order matters: the reference streams and the silence encoder come from openParts, the
    // tracks must exist before the header, and the header must be written before any packet.
    void run()
    {
        openParts();
        m_output = createOutput(m_path, m_fileType);
        m_videoOut = addStream(m_videoReference);
        if (m_audioReference) {
            m_audioOut = addStream(m_audioReference);
            // Counts sound in single samples, so that part starts and encoder frames fall on whole
            // units.
            m_audioOut->time_base = AVRational{1, m_audioReference->codecpar->sample_rate};
        }
        writeHeader(m_output.get(), m_path, indexRoom());
        for (Part &part : m_parts)
            copyPart(part);
        finishOutput(m_output.get(), m_path);
    }

private:
    // Every part is checked before anything is written, so a refusal leaves no file.
    void openParts()
    {
        for (const MediaComposition::Segment &segment : m_composition.segments) {
            Part part{&segment, openInput(segment.path, false)};
            require(segment.videoTrack >= 0 && unsigned(segment.videoTrack) < part.input->nb_streams,
                    QStringLiteral("no such video track in ") + segment.path);
            part.video = part.input->streams[segment.videoTrack];
            // Unlike a missing video track, a missing audio track or an empty audio range is no
            // error; the part just counts as silent.
            if (segment.audioTrack >= 0 && unsigned(segment.audioTrack) < part.input->nb_streams
                && !segment.audioRange.isEmpty())
                part.audio = part.input->streams[segment.audioTrack];
            // The first part sets the encoding that the others must match.
            if (!m_videoReference)
                m_videoReference = part.video;
            require(sameVideo(m_videoReference->codecpar, part.video->codecpar), mismatch(segment.path));
            if (part.audio) {
                if (!m_audioReference)
                    m_audioReference = part.audio;
                require(sameAudio(m_audioReference->codecpar, part.audio->codecpar), mismatch(segment.path));
            }
            // Moving the part moves only ownership of the input; the stream pointers stay valid.
            m_parts.push_back(std::move(part));
        }
        require(m_videoReference, QStringLiteral("nothing to join into ") + m_path);
        // Known only after all parts are open. When no part has sound there is no audio track, and
        // no silence is needed.
        const bool anySilent = std::any_of(m_parts.begin(), m_parts.end(), [](const Part &p) { return !p.audio; });
        if (m_audioReference && anySilent)
            openSilenceEncoder();
    }

    // Room for the index up front, so that the file is written once: the
    // joined movie holds at most the parts' samples and the silence made for
    // parts without sound. Nothing when a part's count is unknown.
    std::optional<std::int64_t> indexRoom() const
    {
        std::int64_t samples = 0;
        for (const Part &part : m_parts) {
            const std::optional<std::int64_t> stored = remux::storedSampleCount(part.segment->path);
            if (!stored)
                return std::nullopt;
            samples += *stored;
            if (!part.audio && m_silence) {
                const int frameSize = m_silence->frame_size > 0 ? m_silence->frame_size : 1024;
                // Two seconds at 48000 Hz in frames of 1024 come to 96000 / 1024 = 93, plus 2 is
                // 95. The extra two make up for the last partial frame, lost in the division, and
                // for a packet of encoder delay.
                samples += timestamp(part.segment->videoDuration, AVRational{1, m_silence->sample_rate}) / frameSize + 2;
            }
        }
        return indexRoomFor(samples);
    }

    AVStream *addStream(const AVStream *reference)
    {
        AVStream *stream = avformat_new_stream(m_output.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        check(avcodec_parameters_copy(stream->codecpar, reference->codecpar), QStringLiteral("add a track"));
        // Let the muxer pick the tag its container uses.
        stream->codecpar->codec_tag = 0;
        // This is only a wish: the muxer may choose another time base when the header is written,
        // so copyPart reads it from the output stream afterwards.
        stream->time_base = reference->time_base;
        stream->avg_frame_rate = reference->avg_frame_rate;
        return stream;
    }

    // Silence must decode with the other parts' codec header, else the joined
    // track would need two; when the encoder cannot match it, re-encoding has to do.
    void openSilenceEncoder()
    {
        const AVCodecParameters *reference = m_audioReference->codecpar;
        const AVCodec *codec = avcodec_find_encoder(reference->codec_id);
        require(codec, mismatch(QStringLiteral("a silent part")));
        m_silence.reset(avcodec_alloc_context3(codec));
        if (!m_silence)
            throw std::bad_alloc();
        m_silence->sample_rate = reference->sample_rate;
        check(av_channel_layout_copy(&m_silence->ch_layout, &reference->ch_layout), QStringLiteral("silence"));
        // A file may give only a channel count, while an encoder may want a named layout; two
        // channels become stereo. The count is saved first because uninit clears it.
        if (m_silence->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = m_silence->ch_layout.nb_channels;
            av_channel_layout_uninit(&m_silence->ch_layout);
            av_channel_layout_default(&m_silence->ch_layout, channels);
        }
        // Any format the encoder takes will do, since silence has no source samples to convert.
        m_silence->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        m_silence->bit_rate = reference->bit_rate > 0 ? reference->bit_rate : 128000;
        m_silence->time_base = AVRational{1, reference->sample_rate};
        // Makes the encoder put its setup data in extradata, where it can be compared with the
        // reference below, and not in the packets.
        m_silence->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(m_silence.get(), codec, nullptr);
        require(opened >= 0, mismatch(QStringLiteral("a silent part")));
        const bool sameConfig = m_silence->extradata_size == reference->extradata_size
            && (reference->extradata_size == 0
                || std::memcmp(m_silence->extradata, reference->extradata, size_t(reference->extradata_size)) == 0);
        require(sameConfig, mismatch(QStringLiteral("a silent part")));
    }

    // Copies one part to its place on the joined timeline. A part starting at 10 s gets 900000
    // added to its video times when the output counts in 1/90000 s.
    void copyPart(Part &part)
    {
        const MediaComposition::Segment &segment = *part.segment;
        for (unsigned i = 0; i < part.input->nb_streams; ++i) {
            if (part.input->streams[i] != part.video && part.input->streams[i] != part.audio)
                part.input->streams[i]->discard = AVDISCARD_ALL;
        }
        const std::int64_t videoShift = timestamp(segment.start, m_videoOut->time_base);
        // The ends are in the input's time base because packets are tested before they are
        // rescaled; the shifts are in the output's because they are added after.
        const std::int64_t videoEnd = timestamp(segment.videoDuration, part.video->time_base);
        std::int64_t audioShift = 0;
        std::int64_t audioEnd = 0;
        if (part.audio) {
            audioShift = timestamp(segment.start, m_audioOut->time_base);
            audioEnd = timestamp(segment.audioRange.end(), part.audio->time_base);
        }
        for (;;) {
            m_token.throwIfCancelled();
            const int result = av_read_frame(part.input.get(), m_packet.get());
            if (result == AVERROR_EOF)
                break;
            check(result, QStringLiteral("read ") + segment.path);
            AVPacket *packet = m_packet.get();
            if (part.video && packet->stream_index == part.video->index) {
                if (packet->pts != AV_NOPTS_VALUE && packet->pts >= videoEnd) {
                    av_packet_unref(packet);
                    // Goes on instead of stopping: packets come in decoding order, so a picture
                    // past the end may be followed by one that belongs before it.
                    continue;
                }
                av_packet_rescale_ts(packet, part.video->time_base, m_videoOut->time_base);
                shift(packet, videoShift);
                // Parts encoded alike keep decoding order across a seam; others cannot be copied.
                require(packet->dts == AV_NOPTS_VALUE || packet->dts > m_lastVideoDts, mismatch(segment.path));
                if (packet->dts != AV_NOPTS_VALUE)
                    m_lastVideoDts = packet->dts;
                packet->stream_index = m_videoOut->index;
                // The write takes over the packet's data and leaves it blank, so the same packet
                // can serve the next read.
                check(av_interleaved_write_frame(m_output.get(), packet), QStringLiteral("write ") + m_path);
            } else if (part.audio && packet->stream_index == part.audio->index) {
                // A sound packet without a time cannot be placed against the end, so it is
                // dropped; a video packet without one is kept.
                if (packet->pts == AV_NOPTS_VALUE || packet->pts >= audioEnd) {
                    av_packet_unref(packet);
                    continue;
                }
                av_packet_rescale_ts(packet, part.audio->time_base, m_audioOut->time_base);
                shift(packet, audioShift);
                // A part's encoder priming overlaps the previous part's last samples: drop it.
                if (packet->dts <= m_lastAudioDts) {
                    // AV_NOPTS_VALUE is the smallest 64-bit number, so a packet without a decoding
                    // time is dropped here as well.
                    av_packet_unref(packet);
                    continue;
                }
                m_lastAudioDts = packet->dts;
                packet->stream_index = m_audioOut->index;
                check(av_interleaved_write_frame(m_output.get(), packet), QStringLiteral("write ") + m_path);
            } else {
                av_packet_unref(packet);
            }
        }
        // Waits for the end of the read loop, because the silence goes through the same m_packet.
        if (!part.audio && m_audioOut)
            writeSilence(segment);
    }

    // Missing times are left alone, since adding to the marker would make it look like a real
    // time.
    static void shift(AVPacket *packet, std::int64_t by)
    {
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += by;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += by;
    }

    // Encodes silence for the length of the segment's video and writes it at the segment's start.
    // Needs m_silence and the audio track, which exist together whenever a silent part is joined
    // to one with sound.
    void writeSilence(const MediaComposition::Segment &segment)
    {
        const int rate = m_silence->sample_rate;
        const std::int64_t first = timestamp(segment.start, AVRational{1, rate});
        // Start and end are each rounded from their place on the joined timeline, not from the
        // length, so rounding errors do not add up over many parts.
        const std::int64_t end = timestamp(segment.start + segment.videoDuration, AVRational{1, rate});
        const int frameSize = m_silence->frame_size > 0 ? m_silence->frame_size : 1024;
        // A fresh encoder state per silent stretch: flushing ends an encoder for good.
        CodecContextPtr encoder(avcodec_alloc_context3(m_silence->codec));
        if (!encoder)
            throw std::bad_alloc();
        encoder->sample_rate = rate;
        check(av_channel_layout_copy(&encoder->ch_layout, &m_silence->ch_layout), QStringLiteral("silence"));
        encoder->sample_fmt = m_silence->sample_fmt;
        encoder->bit_rate = m_silence->bit_rate;
        encoder->time_base = m_silence->time_base;
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder.get(), m_silence->codec, nullptr), QStringLiteral("open the silence encoder"));
        // Writes the packets the encoder has ready; used after each frame and once more after the
        // flush.
        auto drain = [&] {
            for (;;) {
                const int result = avcodec_receive_packet(encoder.get(), m_packet.get());
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                    return;
                check(result, QStringLiteral("encode silence"));
                AVPacket *packet = m_packet.get();
                const std::int64_t at = packet->pts + first;
                // An encoder with a delay, such as FFmpeg's AAC encoder, begins with packets at
                // negative times, such as -1024. These hold only priming and would reach into the
                // previous part; packets from the end on would reach into the next.
                if (packet->pts < 0 || at >= end || at <= m_lastAudioDts) {
                    av_packet_unref(packet);
                    continue;
                }
                // Sound is not reordered, so both times are the same.
                packet->pts = packet->dts = at;
                av_packet_rescale_ts(packet, encoder->time_base, m_audioOut->time_base);
                m_lastAudioDts = packet->dts;
                packet->stream_index = m_audioOut->index;
                check(av_interleaved_write_frame(m_output.get(), packet), QStringLiteral("write ") + m_path);
            }
        };
        for (std::int64_t at = 0; at < end - first; at += frameSize) {
            m_token.throwIfCancelled();
            FramePtr frame = makeFrame();
            // The last frame may be short: 96000 samples make 93 frames of 1024 and one of 768.
            frame->nb_samples = int(std::min<std::int64_t>(frameSize, end - first - at));
            frame->format = encoder->sample_fmt;
            frame->sample_rate = rate;
            check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), QStringLiteral("silence"));
            check(av_frame_get_buffer(frame.get(), 0), QStringLiteral("silence"));
            // A new buffer holds undefined bytes, and silence is not zero in every sample format.
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                                   AVSampleFormat(frame->format));
            // Counts from the start of the stretch; drain adds its place in the movie.
            frame->pts = at;
            check(avcodec_send_frame(encoder.get(), frame.get()), QStringLiteral("encode silence"));
            drain();
        }
        // A null frame starts the flush, which brings out the packets still held back by the
        // encoder's delay.
        check(avcodec_send_frame(encoder.get(), nullptr), QStringLiteral("encode silence"));
        drain();
    }

    // The composition, path and token are held by reference and must outlive the Joiner; join()
    // uses it up within one statement.
    const MediaComposition &m_composition;
    const QString &m_path;
    MovieFileType m_fileType;
    const CancelToken &m_token;
    std::vector<Part> m_parts;
    // Both references point into inputs owned by m_parts, so the parts must stay open while they
    // are in use.
    const AVStream *m_videoReference = nullptr;
    const AVStream *m_audioReference = nullptr;
    // Encodes nothing itself: it proves that matching silence can be made and is the pattern for
    // the encoder of each silent stretch.
    CodecContextPtr m_silence;
    OutputFormatPtr m_output; // owns the two streams below
    AVStream *m_videoOut = nullptr;
    AVStream *m_audioOut = nullptr;
    PacketPtr m_packet;
    // The smallest value lets the first packet through even when its time is negative.
    std::int64_t m_lastVideoDts = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_lastAudioDts = std::numeric_limits<std::int64_t>::min();
};

} // namespace

void MediaJoiner::join(const MediaComposition &composition, const QString &path, MovieFileType fileType,
                       const CancelToken &token)
{
    Joiner(composition, path, fileType, token).run();
}

} // namespace quil
