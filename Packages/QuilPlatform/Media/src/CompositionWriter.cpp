/*
 * Renders a composition into one movie file, with H.264 pictures from libx264 and, if any segment
 * has sound, 48 kHz stereo AAC. Writer opens the encoders, writes the header, runs the segments in
 * list order, then flushes both encoders and finishes the file. Within a segment, decoded pictures
 * pass through PictureFilter and are repeated or dropped to fill a constant frame rate, while
 * SegmentAudio places samples by timestamp and hands them on in pieces. The output frame number,
 * the sample count and the sound not yet encoded are carried from segment to segment, so both
 * tracks run on without a restart. Failures and cancellation leave by exception, and the FFmpeg
 * objects are freed by their owning pointers.
 */
#include "QuilPlatform/CompositionWriter.h"

#include "FFmpegPtr.h"
#include "FFmpegTime.h"
#include "MediaStreams.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QuilPlatform/PlatformError.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quil {

namespace {

using namespace ffmpeg;

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr qint64 kAudioBitRate = 128000;
// Sound more than 50 ms away from where its timestamps put it is moved back there.
constexpr std::int64_t kResyncSamples = kSampleRate / 20;

// The nearest whole count of `perSecond` units at `time`: exact on the time's own fraction.
std::int64_t unitsAt(MediaTime time, int perSecond)
{
    // Works on integers throughout, with halves rounded away from zero: 7/20 s at 30 per second is
    // 10.5 and gives 11.
    return av_rescale_rnd(time.value(), perSecond, time.timescale(), AV_ROUND_NEAR_INF);
}

// The piece of filter text ends in a comma so that it can stand directly before the scale filter;
// an upright picture adds nothing.
QString rotationFilter(int rotationDegrees)
{
    // The second modulo brings negative angles into 0 to 359: -90 becomes 270 and turns
    // counter-clockwise, 450 becomes 90. Angles that are not quarter turns fall to the default and
    // leave the picture unturned.
    switch (((rotationDegrees % 360) + 360) % 360) {
    case 90:
        return QStringLiteral("transpose=clock,");
    case 180:
        return QStringLiteral("hflip,vflip,");
    case 270:
        return QStringLiteral("transpose=cclock,");
    default:
        return QString();
    }
}

// Turns decoded pictures upright and stretches them to the frame; rebuilt when
// the decoded size or pixel format changes mid-stream.
class PictureFilter {
public:
    // The time base must be that of the pushed timestamps. The filters used here keep it, so the
    // caller reads pulled timestamps in the same units.
    PictureFilter(int rotationDegrees, QSize size, AVRational timeBase)
        : m_rotation(rotationDegrees), m_size(size), m_timeBase(timeBase)
    {
    }

    void push(AVFrame *frame)
    {
        // A rebuild discards whatever the old graph still holds, so callers pull until nothing is
        // left after each push.
        if (!m_graph || frame->width != m_width || frame->height != m_height || frame->format != m_format)
            build(frame);
        // KEEP_REF makes the graph take a reference of its own; the caller's frame stays the
        // caller's to unref.
        check(av_buffersrc_add_frame_flags(m_source, frame, AV_BUFFERSRC_FLAG_KEEP_REF), QStringLiteral("filter"));
    }

    // The next filtered picture, or nothing until more is pushed.
    FramePtr pull()
    {
        // Before the first push there is no sink to ask.
        if (!m_graph)
            return nullptr;
        FramePtr frame = makeFrame();
        const int result = av_buffersink_get_frame(m_sink, frame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return nullptr;
        check(result, QStringLiteral("filter"));
        return frame;
    }

private:
    void build(const AVFrame *frame)
    {
        // Replacing the graph also frees the old filter contexts, so m_source and m_sink are stale
        // until both are created again below.
        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph)
            throw std::bad_alloc();
        m_width = frame->width;
        m_height = frame->height;
        m_format = frame->format;
        // FFmpeg uses a zero numerator for an unknown pixel shape; such pictures are taken to have
        // square pixels.
        const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
        const QByteArray arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                         .arg(m_width)
                                         .arg(m_height)
                                         .arg(m_format)
                                         .arg(m_timeBase.num)
                                         .arg(m_timeBase.den)
                                         .arg(aspect.num)
                                         .arg(aspect.den)
                                         .toLatin1();
        check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", arguments.constData(),
                                           nullptr, m_graph.get()),
              QStringLiteral("create the picture source"));
        check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           m_graph.get()),
              QStringLiteral("create the picture sink"));
        // Each side stretched on its own: the frame is filled, never letterboxed.
        const QByteArray description = (rotationFilter(m_rotation)
                                        + QStringLiteral("scale=%1:%2:flags=bicubic,setsar=1,format=yuv420p")
                                              .arg(m_size.width())
                                              .arg(m_size.height()))
                                           .toLatin1();
        // The names are seen from outside the filter text: the source's open output feeds the
        // text's unlabelled first input, which FFmpeg calls "in", and the text's last output,
        // "out", feeds the sink.
        FilterInOutPtr outputs(avfilter_inout_alloc());
        FilterInOutPtr inputs(avfilter_inout_alloc());
        if (!outputs || !inputs)
            throw std::bad_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        // The parser takes over both lists and writes back what it left unlinked, so the owners
        // let go first; otherwise the same entries would be freed twice.
        AVFilterInOut *rawInputs = inputs.release();
        AVFilterInOut *rawOutputs = outputs.release();
        const int parsed = avfilter_graph_parse_ptr(m_graph.get(), description.constData(), &rawInputs, &rawOutputs,
                                                    nullptr);
        // Taken back before the result is checked, so a throw still frees the leftovers.
        inputs.reset(rawInputs);
        outputs.reset(rawOutputs);
        check(parsed, QStringLiteral("set up the picture filters"));
        // Links are checked and formats negotiated here; the graph can take frames only
        // afterwards.
        check(avfilter_graph_config(m_graph.get(), nullptr), QStringLiteral("set up the picture filters"));
    }

    int m_rotation;
    QSize m_size;
    AVRational m_timeBase;
    FilterGraphPtr m_graph; // owns m_source and m_sink
    AVFilterContext *m_source = nullptr;
    AVFilterContext *m_sink = nullptr;
    // What the graph was built for; push compares each frame with these.
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
};

// One segment's audio as 48 kHz stereo, laid out from the segment's start:
// what the file does not cover stays silent.
class SegmentAudio {
public:
    // Only samples from keepFrom up to, but not including, keepUntil are stored, and clamping both
    // to the buffer is what keeps convert's writes in range. With a length of 96000 and sound from
    // 24000 to 144000, the window becomes 24000 to 96000. A window of 0 to 0 keeps nothing and
    // gives pure silence. m_left must stay declared before the members computed from its size.
    SegmentAudio(std::int64_t length, std::int64_t keepFrom, std::int64_t keepUntil)
        : m_left(size_t(std::max<std::int64_t>(length, 0))),
          m_right(m_left.size()),
          m_keepFrom(std::max<std::int64_t>(keepFrom, 0)),
          m_keepUntil(std::min<std::int64_t>(keepUntil, std::int64_t(m_left.size())))
    {
    }

    // The input layout may own a channel map that the destructor frees, so a copy would free it a
    // second time.
    SegmentAudio(const SegmentAudio &) = delete;
    SegmentAudio &operator=(const SegmentAudio &) = delete;
    ~SegmentAudio() { av_channel_layout_uninit(&m_inputLayout); }

    // Takes frames in decoding order. localTime counts from the file's own time zero, which falls
    // on the segment's first sample; an invalid time just continues from the previous frame.
    void add(const AVFrame *frame, MediaTime localTime)
    {
        // A decoder may change its channels, rate or sample format mid-stream
        // (a cut-together or broadcast file); the resampler reads its input as
        // set up, so the old one is drained and a new one follows on.
        if (m_resampler && !sameInput(frame)) {
            // Draining stores the old resampler's tail and moves m_position past it, so the new
            // one starts where the old one stopped.
            convert(nullptr, 0);
            m_resampler.reset();
        }
        if (!m_resampler)
            setUp(frame);
        if (!m_started) {
            // The first frame places the track; later ones follow on.
            m_started = true;
            // This may be negative: a first frame at -1024 samples has its first 1024 samples fall
            // before the window, where convert drops them, and the rest starts at 0.
            m_position = localTime.isValid() ? unitsAt(localTime, kSampleRate) : 0;
        } else if (localTime.isValid()) {
            // A gap in the recording (or an overlap) moves the sound back to
            // its own time, so nothing after it drifts against the pictures.
            const std::int64_t expected = unitsAt(localTime, kSampleRate);
            // Samples still inside the resampler come out before this frame's, so the frame would
            // really land at m_position + buffered. With position 48000 and 16 buffered, an
            // expected 48016 is exact, while 52816 is 4800 off, beyond the 2400 allowed, and moves
            // the position to 52800. Smaller differences are left alone, as shifting for every
            // rounded timestamp would cause clicks.
            const std::int64_t buffered = swr_get_delay(m_resampler.get(), kSampleRate);
            if (std::llabs(expected - (m_position + buffered)) > kResyncSamples)
                m_position = expected - buffered;
        }
        // extended_data, unlike data, reaches every plane when planar sound has more than eight
        // channels.
        convert(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    }

    // Call once the decoder is drained: it brings out the resampler's tail, which would otherwise
    // be missing from the end.
    void finish()
    {
        if (m_resampler)
            convert(nullptr, 0);
    }

    // Where decoding has got to: every sample before it is final.
    std::int64_t decodedUntil() const { return m_started ? m_position : 0; }

    // Hands over the final samples before `until` not handed over yet, so
    // that sound is written alongside the pictures of the same time.
    void moveReady(std::int64_t until, std::vector<float> &left, std::vector<float> &right)
    {
        // The lower bound keeps a position that moved back from handing samples over twice: with
        // 4800 taken, an `until` of 4000 yields nothing. The upper bound stops sound that runs
        // past the segment.
        const std::int64_t end = std::clamp<std::int64_t>(until, m_taken, std::int64_t(m_left.size()));
        left.insert(left.end(), m_left.begin() + m_taken, m_left.begin() + end);
        right.insert(right.end(), m_right.begin() + m_taken, m_right.begin() + end);
        m_taken = end;
    }

    std::int64_t length() const { return std::int64_t(m_left.size()); }

private:
    bool sameInput(const AVFrame *frame) const
    {
        return frame->format == m_inputFormat && frame->sample_rate == m_inputRate
            && av_channel_layout_compare(&frame->ch_layout, &m_inputLayout) == 0;
    }

    void setUp(const AVFrame *frame)
    {
        av_channel_layout_uninit(&m_inputLayout);
        // Kept exactly as the frame states it, even when a default layout is chosen below for a
        // bare channel count; sameInput would otherwise see a change at each such frame and
        // rebuild the resampler.
        check(av_channel_layout_copy(&m_inputLayout, &frame->ch_layout), QStringLiteral("resample"));
        m_inputFormat = frame->format;
        m_inputRate = frame->sample_rate;
        AVChannelLayout inLayout;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            check(av_channel_layout_copy(&inLayout, &frame->ch_layout), QStringLiteral("resample"));
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, kChannels);
        SwrContext *raw = nullptr;
        const int made = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, kSampleRate, &inLayout,
                                             AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        // Owned before the checks, so a throw frees it; m_resampler is set only once the new one
        // is initialised.
        SwrPtr resampler(raw);
        check(made, QStringLiteral("set up resampling"));
        check(swr_init(resampler.get()), QStringLiteral("set up resampling"));
        m_resampler = std::move(resampler);
    }

    // A null input drains the resampler. Needs m_resampler set up, and writes through m_position,
    // which add has already placed.
    void convert(const uint8_t **input, int count)
    {
        for (;;) {
            // The estimate counts what the resampler has buffered as well as the new input; the
            // extra 32 keeps the buffers from being empty when little or nothing is left.
            const int capacity = swr_get_out_samples(m_resampler.get(), count) + 32;
            m_scratchLeft.resize(size_t(capacity));
            m_scratchRight.resize(size_t(capacity));
            uint8_t *outputs[kChannels] = {reinterpret_cast<uint8_t *>(m_scratchLeft.data()),
                                           reinterpret_cast<uint8_t *>(m_scratchRight.data())};
            const int made = check(swr_convert(m_resampler.get(), outputs, capacity, input, count),
                                   QStringLiteral("resample"));
            for (int i = 0; i < made; ++i) {
                const std::int64_t at = m_position + i;
                // Samples outside the window are dropped but still counted in m_position below, so
                // those that follow keep their right places.
                if (at >= m_keepFrom && at < m_keepUntil) {
                    m_left[size_t(at)] = m_scratchLeft[size_t(i)];
                    m_right[size_t(at)] = m_scratchRight[size_t(i)];
                }
            }
            m_position += made;
            // Draining at the end takes several rounds; converting input takes one.
            if (input || made == 0)
                return;
        }
    }

    // The whole segment is held here, zeroed from the start, at 384000 bytes per second for the
    // two channels together. Places that are never written are the silence.
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::int64_t m_keepFrom;
    std::int64_t m_keepUntil;
    SwrPtr m_resampler;
    // What m_resampler was set up to read.
    AVChannelLayout m_inputLayout = {};
    int m_inputFormat = -1;
    int m_inputRate = 0;
    bool m_started = false;
    // Where the next sample out of the resampler goes, counted from the segment's start; it may
    // lie before 0 or past the end.
    std::int64_t m_position = 0;
    // How many samples have been handed over; it never goes back and never passes the length.
    std::int64_t m_taken = 0;
    std::vector<float> m_scratchLeft;
    std::vector<float> m_scratchRight;
};

// Does one write and is then done. It keeps references to the caller's arguments, so it must not
// outlive the call that made it.
class Writer {
public:
    Writer(const MediaComposition &composition, const QString &path, MovieFileType fileType,
           const CompositionWriter::VideoSettings &settings, const CancelToken &token)
        : m_composition(composition),
          m_path(path),
          m_settings(settings),
          m_size(CompositionWriter::evenSize(QSizeF(settings.size))),
          m_frameRate(std::max(composition.frameRate, 1)),
          m_token(token),
          m_output(createOutput(path, fileType)),
          m_packet(makePacket())
    {
    }

    void run()
    {
        require(!m_composition.segments.isEmpty(), QStringLiteral("nothing to write to ") + m_path);
        // The encoders come before the header because each adds its stream to the output, and the
        // header is written from the streams present by then.
        openVideoEncoder();
        // One segment with sound is enough for an audio track; the other segments then supply
        // silence, so the track has no holes.
        const bool anyAudio = std::any_of(m_composition.segments.begin(), m_composition.segments.end(),
                                          [](const MediaComposition::Segment &s) {
                                              return s.audioTrack >= 0 && !s.audioRange.isEmpty();
                                          });
        if (anyAudio)
            openAudioEncoder();
        writeHeader(m_output.get(), m_path);
        // Used for progress only; where each segment really ends is worked out in writeSegment.
        for (const MediaComposition::Segment &segment : m_composition.segments)
            m_totalFrames = std::max(m_totalFrames, unitsAt(segment.start + segment.videoDuration, m_frameRate));
        for (const MediaComposition::Segment &segment : m_composition.segments)
            writeSegment(segment);
        // The encoders are still to be flushed and the file finished, so a callback with 1.0 does
        // not mean that write has returned.
        reportProgress(1.0);
        // A null frame makes the encoder give out the pictures it has been holding back for
        // reordering and lookahead.
        encodeAndWrite(m_videoEncoder.get(), nullptr, m_output.get(), m_videoStream, m_packet.get());
        if (m_audioEncoder) {
            // The short last frame has to go in before the flush, after which the encoder takes no
            // more sound.
            encodePendingAudio(true);
            encodeAndWrite(m_audioEncoder.get(), nullptr, m_output.get(), m_audioStream, m_packet.get());
        }
        finishOutput(m_output.get(), m_path);
    }

private:
    void openVideoEncoder()
    {
        // Asked for by name because the preset and crf options set below belong to libx264, not to
        // H.264 encoders in general.
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_ENCODER_NOT_FOUND, QStringLiteral("no libx264 encoder"));
        m_videoEncoder.reset(avcodec_alloc_context3(codec));
        if (!m_videoEncoder)
            throw std::bad_alloc();
        AVCodecContext *encoder = m_videoEncoder.get();
        encoder->width = m_size.width();
        encoder->height = m_size.height();
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->sample_aspect_ratio = AVRational{1, 1};
        encoder->time_base = AVRational{1, m_frameRate};
        encoder->framerate = AVRational{m_frameRate, 1};
        if (m_settings.keyFrameInterval > 0)
            encoder->gop_size = m_settings.keyFrameInterval;
        // Formats such as MP4 keep the codec's setup data in the file header rather than in the
        // stream. The flag only works if set before the encoder is opened.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const QString configure = QStringLiteral("configure the H.264 encoder");
        check(av_opt_set(encoder->priv_data, "preset", m_settings.speedPreset.toLatin1().constData(), 0), configure);
        check(av_opt_set(encoder->priv_data, "profile", "high", 0), configure);
        // A positive bit rate chooses average-rate encoding; otherwise constant quality decides
        // and the size follows from the content.
        if (m_settings.averageBitRate > 0)
            encoder->bit_rate = m_settings.averageBitRate;
        else
            check(av_opt_set_double(encoder->priv_data, "crf", m_settings.constantQuality, 0), configure);
        check(avcodec_open2(encoder, codec, nullptr), QStringLiteral("open the H.264 encoder"));
        m_videoStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_videoStream)
            throw std::bad_alloc();
        // Copied after opening, since that is when the encoder fills in its setup data.
        check(avcodec_parameters_from_context(m_videoStream->codecpar, encoder), QStringLiteral("add the video track"));
        m_videoStream->time_base = encoder->time_base;
        m_videoStream->avg_frame_rate = encoder->framerate;
    }

    void openAudioEncoder()
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_ENCODER_NOT_FOUND, QStringLiteral("no AAC encoder"));
        m_audioEncoder.reset(avcodec_alloc_context3(codec));
        if (!m_audioEncoder)
            throw std::bad_alloc();
        AVCodecContext *encoder = m_audioEncoder.get();
        // Planar float is what SegmentAudio produces, so encodePendingAudio can copy samples
        // without converting them.
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = kSampleRate;
        av_channel_layout_default(&encoder->ch_layout, kChannels);
        encoder->bit_rate = kAudioBitRate;
        // One tick per sample, which lets a running sample count serve as the timestamp.
        encoder->time_base = AVRational{1, kSampleRate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder, codec, nullptr), QStringLiteral("open the AAC encoder"));
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioStream)
            throw std::bad_alloc();
        check(avcodec_parameters_from_context(m_audioStream->codecpar, encoder), QStringLiteral("add the audio track"));
        m_audioStream->time_base = encoder->time_base;
    }

    // Decodes the file from its beginning and appends the segment to both tracks. Sound is
    // appended without a look at segment.start, so segments must be in order and adjoin each other
    // for sound and pictures to stay together.
    void writeSegment(const MediaComposition::Segment &segment)
    {
        InputFormatPtr input = openInput(segment.path, true);
        require(segment.videoTrack >= 0 && unsigned(segment.videoTrack) < input->nb_streams,
                QStringLiteral("no such video track in ") + segment.path);
        // A missing audio track makes the segment silent, whereas a missing video track is an
        // error.
        const bool withAudio = m_audioEncoder && segment.audioTrack >= 0
            && unsigned(segment.audioTrack) < input->nb_streams && !segment.audioRange.isEmpty();
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (int(i) != segment.videoTrack && !(withAudio && int(i) == segment.audioTrack))
                input->streams[i]->discard = AVDISCARD_ALL;
        }
        AVStream *videoIn = input->streams[segment.videoTrack];
        CodecContextPtr videoDecoder = openDecoder(videoIn, segment.path);
        AVStream *audioIn = withAudio ? input->streams[segment.audioTrack] : nullptr;
        CodecContextPtr audioDecoder = audioIn ? openDecoder(audioIn, segment.path) : nullptr;

        const MediaTime end = segment.start + segment.videoDuration;
        // Rounded from the end on the whole timeline, not from the segment's length, so rounding
        // does not add up. Three segments of 0.35 s at 30 fps end at frames 11, 21 and 32;
        // rounding each length would give 33.
        const std::int64_t endFrame = unitsAt(end, m_frameRate);
        const double startSeconds = segment.start.seconds();
        const double lengthSeconds = segment.videoDuration.seconds();
        const double halfFrame = 0.5 / m_frameRate;
        PictureFilter filter(segment.rotationDegrees, m_size, videoIn->time_base);
        FramePtr held;

        const std::int64_t firstSample = unitsAt(segment.start, kSampleRate);
        std::optional<SegmentAudio> audio;
        if (m_audioEncoder) {
            // The difference of two rounded positions, so adjoining segments meet without a lost
            // or extra sample.
            const std::int64_t length = unitsAt(end, kSampleRate) - firstSample;
            if (withAudio)
                audio.emplace(length, unitsAt(segment.audioRange.start(), kSampleRate),
                              unitsAt(segment.audioRange.end(), kSampleRate));
            else
                audio.emplace(length, 0, 0);
        }

        // Each output frame shows the latest picture due by its time (to half a frame).
        auto takePicture = [&](FramePtr picture) {
            // Read before the picture is emitted, because emitPicture overwrites the timestamp. A
            // picture without one counts as time 0.
            const MediaTime at = mediaTime(picture->pts, videoIn->time_base);
            const double local = at.isValid() ? at.seconds() : 0;
            // The margin is an eighth of an output frame: a picture that close to the end, or past
            // it, is left out rather than flashing up at the cut.
            if (local >= lengthSeconds - halfFrame / 4)
                return;
            if (held) {
                // The held picture is emitted until the new one is due. At 30 fps, pictures at 0
                // and 0.1 s give frames 0 to 2 to the first. From a 50 fps source, the picture at
                // 0.02 s is replaced by the one at 0.04 s before frame 1 is written, and so is
                // dropped.
                while (m_nextFrame < endFrame && double(m_nextFrame) / m_frameRate - startSeconds + halfFrame < local)
                    emitPicture(held.get());
            }
            held = std::move(picture);
        };
        auto drainPictures = [&] {
            while (FramePtr picture = filter.pull())
                takePicture(std::move(picture));
        };
        FramePtr decoded = makeFrame();
        auto receive = [&](AVCodecContext *decoder, bool isVideo) {
            for (;;) {
                const int result = avcodec_receive_frame(decoder, decoded.get());
                // A damaged frame is left out; decoding goes on with the next packet.
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF || isDamagedData(result))
                    return;
                check(result, QStringLiteral("decode ") + segment.path);
                if (isVideo) {
                    // The container may lack a presentation time; the decoder's best estimate
                    // stands in, and the filters carry it through to takePicture.
                    decoded->pts = decoded->best_effort_timestamp;
                    filter.push(decoded.get());
                    av_frame_unref(decoded.get());
                    drainPictures();
                } else {
                    audio->add(decoded.get(), mediaTime(decoded->best_effort_timestamp, audioIn->time_base));
                    av_frame_unref(decoded.get());
                }
            }
        };
        // Each packet is followed by receive, as a decoder with unread frames may refuse the next
        // one. A null packet starts the final drain.
        auto send = [&](AVCodecContext *decoder, const AVPacket *packet, bool isVideo) {
            const int result = avcodec_send_packet(decoder, packet);
            // A damaged packet is skipped, as players do; the rest still plays.
            if (isDamagedData(result))
                return;
            // End of file here means that the decoder was already drained, which is no failure.
            if (result != AVERROR_EOF)
                check(result, QStringLiteral("decode ") + segment.path);
            receive(decoder, isVideo);
        };

        PacketPtr packet = makePacket();
        for (;;) {
            m_token.throwIfCancelled();
            const int result = av_read_frame(input.get(), packet.get());
            if (result == AVERROR_EOF)
                break;
            check(result, QStringLiteral("read ") + segment.path);
            if (packet->stream_index == segment.videoTrack)
                send(videoDecoder.get(), packet.get(), true);
            else if (audioIn && packet->stream_index == segment.audioTrack)
                send(audioDecoder.get(), packet.get(), false);
            av_packet_unref(packet.get());
            if (audio) {
                // A silent part's sound is final as far as its pictures have gone.
                const std::int64_t ready = withAudio
                    ? audio->decodedUntil()
                    : av_rescale_rnd(m_nextFrame, kSampleRate, m_frameRate, AV_ROUND_DOWN) - firstSample;
                // Handing sound over after each packet keeps both tracks close together in the
                // file. For a silent segment starting at sample 48000, reaching frame 31 at 30 fps
                // means 49600, so 1600 samples are ready.
                audio->moveReady(ready, m_pendingLeft, m_pendingRight);
                encodePendingAudio(false);
            }
        }
        // Decoders hold frames back for reordering; without this drain the last pictures and
        // sounds would be lost.
        send(videoDecoder.get(), nullptr, true);
        if (audioDecoder)
            send(audioDecoder.get(), nullptr, false);

        // Must come before the loop below, which needs a picture to repeat.
        if (!held)
            throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_INVALIDDATA,
                                QStringLiteral("no picture decoded from ") + segment.path);
        // The last picture is still waiting for a successor; it fills the rest of the segment,
        // however long that is.
        while (m_nextFrame < endFrame)
            emitPicture(held.get());

        if (audio) {
            audio->finish();
            // Asking for the full length hands over trailing silence too, so the segment adds
            // exactly its length in samples and the next one starts in step.
            audio->moveReady(audio->length(), m_pendingLeft, m_pendingRight);
            encodePendingAudio(false);
        }
    }

    void emitPicture(AVFrame *picture)
    {
        m_token.throwIfCancelled();
        // The same picture may come here several times, each time with the next frame number as
        // its timestamp in the encoder's time base.
        picture->pts = m_nextFrame++;
        // Clears the type left by the source's own coding, which would otherwise force the
        // encoder's choice of key frames.
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        encodeAndWrite(m_videoEncoder.get(), picture, m_output.get(), m_videoStream, m_packet.get());
        if (m_totalFrames > 0)
            reportProgress(std::min(1.0, double(m_nextFrame) / double(m_totalFrames)));
    }

    void reportProgress(double fraction)
    {
        // Calls are at least one percent apart, except that reaching 1.0 gets through once however
        // small the last step was.
        const bool finished = fraction >= 1.0 && m_reported < 1.0;
        if (!m_settings.progress || (fraction < m_reported + 0.01 && !finished))
            return;
        m_reported = fraction;
        m_settings.progress(fraction);
    }

    // Whole encoder frames only, except the short last one at the very end.
    void encodePendingAudio(bool atEnd)
    {
        const size_t frameSize = size_t(m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024);
        size_t offset = 0;
        // With frames of 1024 and 2500 samples pending, two frames go out and 452 samples wait for
        // the next call, or go out as a short frame at the end. Only the last frame may be short,
        // hence the flag.
        while (m_pendingLeft.size() - offset >= frameSize || (atEnd && m_pendingLeft.size() > offset)) {
            const size_t count = std::min(frameSize, m_pendingLeft.size() - offset);
            FramePtr frame = makeFrame();
            frame->nb_samples = int(count);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kSampleRate;
            check(av_channel_layout_copy(&frame->ch_layout, &m_audioEncoder->ch_layout), QStringLiteral("encode"));
            // Allocates from the sample count, format and layout, so all three have to be set
            // first.
            check(av_frame_get_buffer(frame.get(), 0), QStringLiteral("encode"));
            std::copy_n(m_pendingLeft.begin() + std::ptrdiff_t(offset), count, reinterpret_cast<float *>(frame->data[0]));
            std::copy_n(m_pendingRight.begin() + std::ptrdiff_t(offset), count, reinterpret_cast<float *>(frame->data[1]));
            frame->pts = m_audioSamples;
            m_audioSamples += std::int64_t(count);
            offset += count;
            encodeAndWrite(m_audioEncoder.get(), frame.get(), m_output.get(), m_audioStream, m_packet.get());
        }
        // Removed once after the loop, to avoid shifting the rest for every frame; both channels
        // lose the same count and stay equally long.
        m_pendingLeft.erase(m_pendingLeft.begin(), m_pendingLeft.begin() + std::ptrdiff_t(offset));
        m_pendingRight.erase(m_pendingRight.begin(), m_pendingRight.begin() + std::ptrdiff_t(offset));
    }

    const MediaComposition &m_composition;
    const QString &m_path;
    const CompositionWriter::VideoSettings &m_settings;
    const QSize m_size;
    const int m_frameRate;
    const CancelToken &m_token;
    OutputFormatPtr m_output; // owns the streams below
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    CodecContextPtr m_videoEncoder;
    CodecContextPtr m_audioEncoder;
    PacketPtr m_packet;
    // The next output frame to write, counted over the whole movie and never reset between
    // segments.
    std::int64_t m_nextFrame = 0;
    std::int64_t m_totalFrames = 0;
    double m_reported = 0;
    std::int64_t m_audioSamples = 0;
    std::vector<float> m_pendingLeft;
    std::vector<float> m_pendingRight;
};

} // namespace

void CompositionWriter::write(const MediaComposition &composition, const QString &path, MovieFileType fileType,
                              const VideoSettings &video, const CancelToken &token)
{
    Writer(composition, path, fileType, video, token).run();
}

// 4:2:0 pictures store colour at half size, so both sides must be even. 1081.7 becomes 1080, 20000
// becomes 16384, and anything below 2, infinite or not a number becomes 2.
QSize CompositionWriter::evenSize(QSizeF requested)
{
    auto even = [](double side) {
        if (!std::isfinite(side) || side < 2)
            return 2;
        const double whole = std::min(std::trunc(side), 16384.0);
        return int(whole) & ~1;
    };
    return QSize(even(requested.width()), even(requested.height()));
}

} // namespace quil
