/*
 * Opens a camera or microphone through FFmpeg, or a virtual camera as a bare filter graph, and
 * turns what it delivers into frames timed on the steady clock. The two factories open and probe
 * the device on the caller's thread and store what it accepted. start() then spawns a thread that
 * reads, decodes and passes frames to the sink until a stop or a read error. Timestamp and
 * conversion state belongs to that thread once it runs; the stop flag, end flag and open deadline
 * are atomics because other threads touch them. The sink is held by reference and must outlive the
 * reader.
 */
#include "CaptureInputReader.h"

#include <QuilPlatform/PlatformError.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

#include <linux/videodev2.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CaptureBackends.h"

namespace quil::capture {

namespace {

// For audio without device timestamps: how far a buffer's computed start may stray from the
// previous buffer's end and still be joined to it.
constexpr std::int64_t kAudioJitterNs = 50'000'000;
// Further behind its arrival than this, for longer than kSourceJumpNs, a
// source's clock is taken to have drifted or jumped, and the two clocks are
// matched afresh. A shorter lag is this thread having been held up (a busy
// machine): the frames read after it come in a burst and catch up, and each
// keeps its own capture time rather than counting as a gap.
constexpr std::int64_t kSourceLagNs = 100'000'000;
constexpr std::int64_t kSourceJumpNs = 1'000'000'000;
// A device that opens but never delivers a frame (a stalled camera, a USB bus
// out of bandwidth) must not hold the session's queue: opening gives up then.
constexpr std::int64_t kOpenDeadlineNs = 10'000'000'000;

// Must run before av_find_input_format, which finds libavdevice's inputs only once they are
// registered. The once flag lets several readers open at the same time.
void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

// Maps a V4L2 pixel format to the name the demuxer's input_format option takes. Null for any other
// code makes openVideo leave the option out, so the demuxer chooses.
const char *v4l2InputFormat(std::uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return "yuyv422";
    case V4L2_PIX_FMT_UYVY:
        return "uyvy422";
    case V4L2_PIX_FMT_NV12:
        return "nv12";
    case V4L2_PIX_FMT_YUV420:
        return "yuv420p";
    case V4L2_PIX_FMT_MJPEG:
        return "mjpeg";
    case V4L2_PIX_FMT_H264:
        return "h264";
    case V4L2_PIX_FMT_HEVC:
        return "hevc";
    default:
        return nullptr;
    }
}

// The code of what a V4L2 stream really carries, or 0 when it cannot be told.
std::uint32_t subTypeOf(const AVCodecParameters &parameters)
{
    // Compressed streams are told by their codec alone; raw video shares one codec id, so its
    // pixel layout decides. On 0, openVideo keeps the subtype that was asked for.
    switch (parameters.codec_id) {
    case AV_CODEC_ID_MJPEG:
        return CaptureDeviceFormat::fourCharCode("jpeg");
    case AV_CODEC_ID_H264:
        return CaptureDeviceFormat::fourCharCode("avc1");
    case AV_CODEC_ID_HEVC:
        return CaptureDeviceFormat::fourCharCode("hvc1");
    case AV_CODEC_ID_RAWVIDEO:
        switch (parameters.format) {
        case AV_PIX_FMT_YUYV422:
            return CaptureDeviceFormat::fourCharCode("yuvs");
        case AV_PIX_FMT_UYVY422:
            return CaptureDeviceFormat::fourCharCode("2vuy");
        case AV_PIX_FMT_NV12:
            return CaptureDeviceFormat::fourCharCode("420v");
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace

std::int64_t captureClockNow()
{
    // The steady clock never steps when the wall time is set, so differences between stamps hold.
    // Its epoch is arbitrary: the values mean nothing as dates.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Tells by layout name only. A plain layout can hold full-range samples too, which color_range
// says, so both need checking for decoded frames.
bool isFullRangeLayout(int pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_YUVJ420P || pixelFormat == AV_PIX_FMT_YUVJ422P || pixelFormat == AV_PIX_FMT_YUVJ444P;
}

// Takes ownership of `previous`: swscale returns it when size and layouts still match, and
// otherwise frees it. Callers must release their pointer first and store the result, even a null
// one, since the old context is gone by then.
SwsContext *frameConverter(SwsContext *previous, const AVFrame &frame, int width, int height, AVPixelFormat to, bool fullRangeOut)
{
    auto from = AVPixelFormat(frame.format);
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    switch (from) {
    case AV_PIX_FMT_YUVJ420P:
        from = AV_PIX_FMT_YUV420P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ422P:
        from = AV_PIX_FMT_YUV422P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ444P:
        from = AV_PIX_FMT_YUV444P;
        fullRange = true;
        break;
    default:
        break;
    }
    SwsContext *context = sws_getCachedContext(previous, frame.width, frame.height, from, width, height, to, SWS_BILINEAR,
        nullptr, nullptr, nullptr);
    if (!context)
        return nullptr;
    // A reused context keeps the ranges of its last frame, so they are compared on each call: a
    // limited-range frame following a full-range one of the same size finds sourceRange 1 where 0
    // is wanted. The tables and picture settings are read only to be passed back unchanged.
    int *inverseTable = nullptr;
    int *table = nullptr;
    int sourceRange = 0;
    int destinationRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(context, &inverseTable, &sourceRange, &table, &destinationRange, &brightness, &contrast,
            &saturation) >= 0
        && (sourceRange != int(fullRange) || destinationRange != int(fullRangeOut))) {
        sws_setColorspaceDetails(context, inverseTable, int(fullRange), table, int(fullRangeOut), brightness, contrast, saturation);
    }
    return context;
}

InputReader::InputReader(CaptureDevice::MediaType type, InputSink &sink) : m_type(type), m_sink(sink) {}

int InputReader::interruptWhenStopping(void *opaque)
{
    // FFmpeg calls this from inside its blocking calls, on whichever thread made them, so it reads
    // nothing but atomics. Returning 1 aborts the call; a deadline of 0 never expires.
    const auto *reader = static_cast<const InputReader *>(opaque);
    if (reader->m_stopping.load())
        return 1;
    const std::int64_t deadline = reader->m_openDeadlineNs.load();
    return deadline > 0 && captureClockNow() > deadline ? 1 : 0;
}

InputReader::~InputReader()
{
    // The flag has to be set before the join, as it is what ends the loops and any interruptible
    // read. The thread is not joinable if start() was never called. Must not run on the reading
    // thread, which cannot join itself.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Owns `options` from the first lines on, so they are freed on a throw as well.
void InputReader::open(const char *formatName, const QString &url, AVDictionary *options)
{
    registerDevices();
    ffmpeg::DictionaryPtr ownedOptions(options);
    const AVInputFormat *format = av_find_input_format(formatName);
    if (!format)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_DEMUXER_NOT_FOUND,
            QStringLiteral("no %1 input in this FFmpeg").arg(QString::fromLatin1(formatName)));
    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        throw std::bad_alloc();
    // Set before opening, so that the open itself can be interrupted; this is why the context is
    // allocated by hand.
    context->interrupt_callback = {&InputReader::interruptWhenStopping, this};
    // A camera that stalls must not hold a stop: V4L2 reads return EAGAIN
    // instead of blocking, and the reading loop looks at its stop flag.
    if (std::strcmp(formatName, "v4l2") == 0)
        context->flags |= AVFMT_FLAG_NONBLOCK;
    // avformat_open_input replaces the dictionary with the entries it did not use, so no owner may
    // hold it during the call. It also frees the context on failure, which is why m_input takes
    // the context only after the check.
    AVDictionary *dictionary = ownedOptions.release();
    // One deadline covers opening and probing together: both must be done within 10 seconds of
    // this point.
    m_openDeadlineNs = captureClockNow() + kOpenDeadlineNs;
    const int opened = avformat_open_input(&context, url.toUtf8().constData(), format, &dictionary);
    av_dict_free(&dictionary);
    ffmpeg::check(opened, QStringLiteral("open %1").arg(url));
    m_input.reset(context);
    ffmpeg::check(avformat_find_stream_info(context, nullptr), QStringLiteral("read %1").arg(url));
    m_openDeadlineNs = 0; // reading has no deadline: a stop ends it

    const AVMediaType wanted = m_type == CaptureDevice::MediaType::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    m_streamIndex = ffmpeg::check(av_find_best_stream(context, wanted, -1, -1, nullptr, 0), QStringLiteral("find stream of %1").arg(url));
    const AVCodecParameters *parameters = context->streams[m_streamIndex]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_DECODER_NOT_FOUND, QStringLiteral("no decoder for %1").arg(url));
    m_decoder.reset(avcodec_alloc_context3(codec));
    if (!m_decoder)
        throw std::bad_alloc();
    ffmpeg::check(avcodec_parameters_to_context(m_decoder.get(), parameters), QStringLiteral("decoder of %1").arg(url));
    ffmpeg::check(avcodec_open2(m_decoder.get(), codec, nullptr), QStringLiteral("open decoder of %1").arg(url));
    // Frame timestamps count in the stream's units; stampFromSource needs this to turn them into
    // nanoseconds.
    m_timeBase = context->streams[m_streamIndex]->time_base;
}

// Builds a graph that has no input from outside: the description's own sources make the frames,
// and its open output is linked to the buffersink.
void InputReader::openGraph(const QString &description)
{
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        throw std::bad_alloc();
    // The graph runs on the reading thread alone.
    m_graph->nb_threads = 1;
    ffmpeg::check(avfilter_graph_create_filter(&m_graphOutput, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                      m_graph.get()),
        QStringLiteral("virtual camera"));
    // Describes the sink's input pad under the name "out". It goes into the list of inputs
    // because, to the parser, it is an open input waiting for the description's output.
    ffmpeg::FilterInOutPtr output(avfilter_inout_alloc());
    if (!output)
        throw std::bad_alloc();
    output->name = av_strdup("out");
    output->filter_ctx = m_graphOutput;
    output->pad_idx = 0;
    output->next = nullptr;
    AVFilterInOut *inputs = output.release();
    AVFilterInOut *outputs = nullptr;
    const int parsed = avfilter_graph_parse_ptr(m_graph.get(), description.toUtf8().constData(), &inputs, &outputs, nullptr);
    // Parsing leaves in both lists whatever stayed unlinked. They are freed before the result is
    // checked, so a failed parse leaks nothing.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    ffmpeg::check(parsed, QStringLiteral("virtual camera graph"));
    ffmpeg::check(avfilter_graph_config(m_graph.get(), nullptr), QStringLiteral("virtual camera graph"));
    // Known only after avfilter_graph_config, which negotiates the link's properties.
    m_timeBase = av_buffersink_get_time_base(m_graphOutput);
}

std::unique_ptr<InputReader> InputReader::openVideo(CaptureDevice &device, InputSink &sink)
{
    std::unique_ptr<InputReader> reader(new InputReader(CaptureDevice::MediaType::Video, sink));
    const CaptureDeviceFormat format = device.activeFormat();
    MediaTime duration = device.activeMinFrameDuration();
    AVDictionary *options = nullptr;
    if (device.backend() == CaptureDevice::Backend::VirtualCamera) {
        // This path sets neither m_input nor m_decoder; run() recognises it by m_graph.
        reader->openGraph(virtualCameraGraph(format, duration));
        VideoAccepted accepted;
        accepted.format = format;
        accepted.format.width = av_buffersink_get_w(reader->m_graphOutput);
        accepted.format.height = av_buffersink_get_h(reader->m_graphOutput);
        const AVRational rate = av_buffersink_get_frame_rate(reader->m_graphOutput);
        // A duration is the rate turned over: 30000/1001 frames a second becomes MediaTime{1001,
        // 30000}. Without a usable rate the requested duration stands.
        accepted.frameDuration = rate.num > 0 && rate.den > 0 ? MediaTime{qint64(rate.den), qint32(rate.num)} : duration;
        accepted.fullRange = isFullRangeLayout(av_buffersink_get_format(reader->m_graphOutput));
        reader->m_video = accepted;
        device.recordAccepted(accepted.format, accepted.frameDuration);
        return reader;
    } else {
        // A size or duration that is not set is left out of the options, so the demuxer's own
        // choice applies.
        if (format.width > 0 && format.height > 0)
            av_dict_set(&options, "video_size", QStringLiteral("%1x%2").arg(format.width).arg(format.height).toUtf8().constData(), 0);
        // The rate is the duration turned over: a duration of 1/30 gives "30/1".
        if (duration.isValid())
            av_dict_set(&options, "framerate", QStringLiteral("%1/%2").arg(duration.timescale()).arg(duration.value()).toUtf8().constData(), 0);
        if (const char *inputFormat = v4l2InputFormat(device.activeNativePixelFormat()))
            av_dict_set(&options, "input_format", inputFormat, 0);
        reader->open("v4l2", device.locator(), options);
    }

    const AVStream *stream = reader->m_input->streams[reader->m_streamIndex];
    VideoAccepted accepted;
    accepted.format = format;
    accepted.format.width = stream->codecpar->width;
    accepted.format.height = stream->codecpar->height;
    if (device.backend() == CaptureDevice::Backend::V4l2) {
        if (const std::uint32_t subType = subTypeOf(*stream->codecpar))
            accepted.format.mediaSubType = subType;
    }
    // The average rate comes first, then the stream's base rate, then the duration asked for.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        accepted.frameDuration = MediaTime{qint64(rate.den), qint32(rate.num)};
    else
        accepted.frameDuration = duration;
    accepted.fullRange = isFullRangeLayout(reader->m_decoder->pix_fmt) || reader->m_decoder->color_range == AVCOL_RANGE_JPEG;
    reader->m_video = accepted;
    device.recordAccepted(accepted.format, accepted.frameDuration);
    return reader;
}

std::unique_ptr<InputReader> InputReader::openAudio(CaptureDevice &device, InputSink &sink)
{
    std::unique_ptr<InputReader> reader(new InputReader(CaptureDevice::MediaType::Audio, sink));
    if (device.backend() == CaptureDevice::Backend::VirtualMicrophone) {
        reader->open("lavfi", virtualMicrophoneGraph(), nullptr);
    } else {
        AVDictionary *options = nullptr;
        // At this rate 10 ms is 480 sample frames, so the 1920 bytes below allow 4 bytes for each,
        // as 16-bit stereo takes.
        av_dict_set(&options, "sample_rate", "48000", 0);
        // 10 ms fragments keep the level meter and the take's sync tight.
        av_dict_set(&options, "fragment_size", "1920", 0);
        reader->open("pulse", device.locator(), options);
    }
    // Taken from the opened decoder, not from the request, as the device may deliver something
    // else.
    reader->m_audio.sampleRate = reader->m_decoder->sample_rate;
    reader->m_audio.channels = reader->m_decoder->ch_layout.nb_channels;
    SwrContext *resampler = nullptr;
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &reader->m_decoder->ch_layout);
    // Some sources give a channel count without an order; the default layout for that count stands
    // in. deliverAudio does the same, so its output frames match this converter.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, layout.nb_channels);
    // Rate and layout are equal on both sides: only the sample format changes, to planar float.
    const int made = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLTP, reader->m_audio.sampleRate, &layout,
        reader->m_decoder->sample_fmt, reader->m_audio.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    ffmpeg::check(made, QStringLiteral("audio converter"));
    reader->m_resampler.reset(resampler);
    ffmpeg::check(swr_init(resampler), QStringLiteral("audio converter"));
    reader->m_converted = ffmpeg::makeFrame();
    return reader;
}

// Call at most once, after the factory has returned: assigning over a joinable std::thread
// terminates the process.
void InputReader::start()
{
    m_thread = std::thread([this] { run(); });
}

void InputReader::runGraph()
{
    auto frame = ffmpeg::makeFrame();
    while (!m_stopping) {
        // The graph paces itself in real time, so this returns once a frame.
        const int read = av_buffersink_get_frame(m_graphOutput, frame.get());
        // Any error, end of stream included, ends the loop; it counts as the device ending only if
        // no stop was asked for.
        if (read < 0) {
            if (!m_stopping)
                m_ended = true;
            break;
        }
        deliverVideo(frame.get());
        av_frame_unref(frame.get());
    }
}

void InputReader::run()
{
    if (m_graph) {
        runGraph();
        return;
    }
    auto packet = ffmpeg::makePacket();
    auto frame = ffmpeg::makeFrame();
    while (!m_stopping) {
        const int read = av_read_frame(m_input.get(), packet.get());
        // Nothing is ready on a non-blocking device. The short sleep keeps the loop from spinning
        // and lets it see the stop flag soon.
        if (read == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (read < 0) {
            if (!m_stopping)
                m_ended = true; // the device went away
            break;
        }
        // A packet the decoder refuses is dropped and reading goes on, so one damaged picture does
        // not end the stream.
        if (packet->stream_index == m_streamIndex && avcodec_send_packet(m_decoder.get(), packet.get()) >= 0) {
            // A packet may yield no frame or several; taking them all leaves the decoder ready for
            // the next packet.
            while (avcodec_receive_frame(m_decoder.get(), frame.get()) >= 0) {
                if (m_type == CaptureDevice::MediaType::Video)
                    deliverVideo(frame.get());
                else
                    deliverAudio(frame.get());
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(packet.get());
    }
}

std::int64_t InputReader::stampFromSource(const AVFrame &frame, std::int64_t arrival)
{
    // Decoded frames carry their time as the best effort; a graph's, as pts.
    const std::int64_t time = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    if (time == AV_NOPTS_VALUE)
        return -1;
    const std::int64_t source = av_rescale_q(time, m_timeBase, AVRational{1, 1'000'000'000});
    // The least delayed arrival tells best how the two clocks relate; later
    // frames that arrive late keep their own capture time, so delivery jitter
    // does not reach the take.
    const std::int64_t offset = arrival - source;
    // In milliseconds: source 1000 arriving at 5010 sets the offset to 4010. Source 1033 arriving
    // at 5040 lowers it to 4007. Source 1066 arriving at 5090 gives 4024, within the allowed lag,
    // so the frame is stamped 1066 + 4007 = 5073. A source clock that leaps ahead lowers the
    // offset and is followed at once.
    if (!m_sourceOffset || offset < *m_sourceOffset) {
        m_sourceOffset = offset;
        m_lateSinceNs = -1;
    } else if (offset - *m_sourceOffset <= kSourceLagNs) {
        m_lateSinceNs = -1;
    } else if (m_lateSinceNs < 0) {
        // The first frame too far behind only starts the timing of the lag; one frame back within
        // the limit clears it.
        m_lateSinceNs = arrival;
    } else if (arrival - m_lateSinceNs > kSourceJumpNs) {
        // The lag has lasted over a second, so it is accepted as the new relation. If it was 150
        // ms, stamps move forward by 150 ms here, once.
        m_sourceOffset = offset;
        m_lateSinceNs = -1;
    }
    // The stored offset never exceeds this frame's own, so a stamp is never later than its
    // arrival.
    return source + *m_sourceOffset;
}

void InputReader::deliverVideo(AVFrame *frame)
{
    // Read before anything else, so that time spent in the sink or on conversion does not count as
    // delay.
    const std::int64_t arrival = captureClockNow();
    const std::int64_t stamped = stampFromSource(*frame, arrival);
    m_sink.videoFrame(frame, stamped >= 0 ? stamped : arrival);
}

void InputReader::deliverAudio(AVFrame *frame)
{
    const std::int64_t arrival = captureClockNow();
    AVFrame *converted = m_converted.get();
    // Clears all fields, so format, rate and layout are set again below. With no buffer attached,
    // swr_convert_frame allocates one, and a reference the sink kept to the last buffer stays
    // intact.
    av_frame_unref(converted);
    converted->format = AV_SAMPLE_FMT_FLTP;
    converted->sample_rate = frame->sample_rate > 0 ? frame->sample_rate : m_audio.sampleRate;
    if (av_channel_layout_copy(&converted->ch_layout, &frame->ch_layout) < 0)
        return;
    if (converted->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&converted->ch_layout, converted->ch_layout.nb_channels);
    if (swr_convert_frame(m_resampler.get(), converted, frame) < 0 || converted->nb_samples <= 0)
        return;
    // The samples ended as they arrived; keep consecutive buffers contiguous
    // unless the clock says otherwise by more than the jitter of delivery.
    const std::int64_t length = std::int64_t(converted->nb_samples) * 1'000'000'000 / m_audio.sampleRate;
    const std::int64_t stamped = stampFromSource(*frame, arrival);
    // A device timestamp is used as it is; the joining of buffers below serves only audio that has
    // none.
    if (stamped >= 0) {
        m_sink.audioFrame(converted, stamped);
        return;
    }
    // Say the last buffer ended at 1000 ms and 10 ms of sound arrive at 1030: the start of 1020 is
    // 20 off, so it becomes 1000 and the next is expected at 1010. Arriving at 1100, the start of
    // 1090 is 90 off and stands, leaving a gap.
    std::int64_t start = arrival - length;
    if (m_nextAudioTime >= 0 && std::llabs(start - m_nextAudioTime) < kAudioJitterNs)
        start = m_nextAudioTime;
    m_nextAudioTime = start + length;
    m_sink.audioFrame(converted, start);
}

} // namespace quil::capture
