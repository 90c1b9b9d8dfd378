#include "CaptureMovieRecorder.h"

#include <QFileInfo>

#include <malloc.h>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "CaptureEncoderFrameMaker.h"
#include "CaptureInputReader.h"

namespace quil::capture {

namespace {

// Two seconds of video may wait for the encoder; beyond that frames are dropped
// (and counted) rather than letting memory grow.
constexpr std::size_t kMaxQueuedVideoFrames = 60;
constexpr double kFragmentSeconds = 2.0;
constexpr int kAudioFrameSize = 1024;
constexpr double kGapFrames = 1.75;
// A frame this far ahead of its slot is left out (a camera running faster than
// the take's rate), as one this far behind leaves a gap.
constexpr double kEarlyFrames = 0.75;
constexpr std::int64_t kMaxPendingAudioNs = 1'000'000'000;
// How long a stop that came before the take's first picture waits for it.
constexpr std::chrono::seconds kFirstPictureWait{5};

PlatformError captureError(int code, const QString &text)
{
    return PlatformError(QStringLiteral("Capture"), code, text);
}

} // namespace

class Take {
public:
    Take(QString path, CaptureMovieFileOutput::FinishHandler onFinish, MovieRecorder::VideoFormat video,
        std::optional<MovieRecorder::AudioFormat> audio)
        : m_path(std::move(path)), m_onFinish(std::move(onFinish)), m_videoFormat(video), m_audioFormat(audio)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Take()
    {
        requestStop();
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
    }

    void pushVideo(const AVFrame *frame, std::int64_t timeNs)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopRequested || m_ended)
            return;
        if (m_queuedVideo >= kMaxQueuedVideoFrames) {
            ++m_dropped;
            return;
        }
        ffmpeg::FramePtr copy = spareFrame();
        if (!copy || av_frame_ref(copy.get(), frame) < 0)
            return;
        m_queue.push_back({std::move(copy), timeNs, true});
        ++m_queuedVideo;
        m_hasPicture = true;
        // The picture a stop was waiting for is in: the take ends with it.
        if (m_stopAfterFirstPicture)
            m_stopRequested = true;
        m_wake.notify_one();
    }

    void pushAudio(const AVFrame *frame, std::int64_t timeNs)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopRequested || m_ended || !m_audioFormat)
            return;
        ffmpeg::FramePtr copy = spareFrame();
        if (!copy || av_frame_ref(copy.get(), frame) < 0)
            return;
        m_queue.push_back({std::move(copy), timeNs, false});
        m_wake.notify_one();
    }

    void requestStop()
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_wake.notify_one();
    }

    // A stop asked for right as the take starts still lets its first picture
    // in (a take without one is no movie at all), waiting for it at most
    // kFirstPictureWait.
    void requestStopAfterFirstPicture()
    {
        std::lock_guard lock(m_mutex);
        if (m_hasPicture) {
            m_stopRequested = true;
        } else if (!m_stopAfterFirstPicture) {
            m_stopAfterFirstPicture = true;
            m_firstPictureDeadline = std::chrono::steady_clock::now() + kFirstPictureWait;
        }
        m_wake.notify_one();
    }

    bool isRecording() const
    {
        std::lock_guard lock(m_mutex);
        return !m_stopRequested && !m_stopAfterFirstPicture && !m_ended;
    }

    // Still taking frames: recording, or stopped and waiting for its first picture.
    bool acceptsFrames() const
    {
        std::lock_guard lock(m_mutex);
        return !m_stopRequested && !m_ended;
    }

    quint64 recorded() const { return m_recorded; }
    quint64 dropped() const { return m_dropped; }

private:
    struct Item {
        ffmpeg::FramePtr frame;
        std::int64_t timeNs;
        bool video;
    };

    // A frame shell for the queue: one that came back, else a new one. Under m_mutex.
    ffmpeg::FramePtr spareFrame()
    {
        if (m_spareFrames.empty())
            return ffmpeg::FramePtr(av_frame_alloc());
        ffmpeg::FramePtr frame = std::move(m_spareFrames.back());
        m_spareFrames.pop_back();
        return frame;
    }

    void run()
    {
        std::optional<CaptureMovieFileOutput::FinishError> error;
        try {
            open();
            for (;;) {
                Item item;
                {
                    std::unique_lock lock(m_mutex);
                    const auto woken = [this] { return m_stopRequested || !m_queue.empty(); };
                    if (m_stopAfterFirstPicture && !m_stopRequested) {
                        if (!m_wake.wait_until(lock, m_firstPictureDeadline, woken))
                            m_stopRequested = true; // no picture came: the camera has stalled
                    } else {
                        m_wake.wait(lock, woken);
                    }
                    if (m_queue.empty())
                        break;
                    item = std::move(m_queue.front());
                    m_queue.pop_front();
                    if (item.video)
                        --m_queuedVideo;
                }
                if (item.video)
                    addVideo(item.frame.get(), item.timeNs);
                else
                    addAudio(item.frame.get(), item.timeNs);
                // The picture goes back to its pool now; the shell waits for the next frame.
                av_frame_unref(item.frame.get());
                std::lock_guard lock(m_mutex);
                m_spareFrames.push_back(std::move(item.frame));
            }
            finish();
        } catch (const TrailerFailed &failed) {
            error = CaptureMovieFileOutput::FinishError{failed.error, true};
        } catch (const PlatformError &e) {
            error = CaptureMovieFileOutput::FinishError{e, false};
        } catch (const std::exception &e) {
            error = CaptureMovieFileOutput::FinishError{captureError(EIO, QString::fromUtf8(e.what())), false};
        }
        m_output.reset();
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_queue.clear();
        }
        // The encoder's buffers are freed now: hand the pages back to the
        // system, which the allocator would otherwise keep for good.
        ::malloc_trim(0);
        auto onFinish = std::move(m_onFinish);
        if (onFinish)
            onFinish(m_path, error);
    }

    void open()
    {
        const QByteArray path = m_path.toUtf8();
        const bool quickTime = QFileInfo(m_path).suffix().toLower() == QLatin1String("mov");
        AVFormatContext *context = nullptr;
        ffmpeg::check(avformat_alloc_output_context2(&context, nullptr, quickTime ? "mov" : "mp4", path.constData()),
            QStringLiteral("create %1").arg(m_path));
        m_output.reset(context);
        ffmpeg::check(avio_open(&context->pb, path.constData(), AVIO_FLAG_WRITE), QStringLiteral("open %1").arg(m_path));
        // Each fragment reaches the file as soon as it is complete.
        context->flush_packets = 1;

        openVideoEncoder();
        if (m_audioFormat)
            openAudioEncoder();

        AVDictionary *raw = nullptr;
        // An empty moov up front and self-contained fragments after it: a take
        // whose process dies is readable up to its last complete fragment.
        av_dict_set(&raw, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        const int written = avformat_write_header(context, &raw);
        ffmpeg::DictionaryPtr unused(raw);
        ffmpeg::check(written, QStringLiteral("write header of %1").arg(m_path));
    }

    void openVideoEncoder()
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            throw captureError(ENOSYS, QStringLiteral("no H.264 encoder (libx264) in this FFmpeg"));
        m_video.reset(avcodec_alloc_context3(codec));
        if (!m_video)
            throw std::bad_alloc();
        // 4:2:0 needs even sizes: an odd width or height loses its last line.
        m_width = encodedLength(m_videoFormat.width);
        m_height = encodedLength(m_videoFormat.height);
        MediaTime duration = m_videoFormat.frameDuration.isValid() ? m_videoFormat.frameDuration : MediaTime{1, 30};
        m_frameNs = double(duration.value()) * 1e9 / double(duration.timescale());
        AVCodecContext *video = m_video.get();
        video->width = m_width;
        video->height = m_height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // A camera's MJPEG is full range: keep it, and say so in the stream.
        video->color_range = m_videoFormat.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        video->time_base = AVRational{int(duration.value()), duration.timescale()};
        video->framerate = AVRational{duration.timescale(), int(duration.value())};
        m_fragmentSlots = std::max(1, int(std::lround(kFragmentSeconds / duration.seconds())));
        video->gop_size = int(m_fragmentSlots);
        video->keyint_min = video->gop_size;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        // No look-ahead and no frame threads: the encoder holds no frames back,
        // so a fragment reaches the file as soon as the next one begins, even
        // from a camera that delivers a few frames a second.
        av_opt_set(video->priv_data, "tune", "zerolatency", 0);
        // A forced key frame starts a fragment that decodes on its own.
        av_opt_set_int(video->priv_data, "forced-idr", 1, 0);
        // Key frames only where addVideo forces them, on the fragment grid. No
        // B-frames: a fragmented movie has no edit list to hide their
        // reordering delay, which would put video behind the audio.
        av_opt_set(video->priv_data, "x264-params", "scenecut=0:bframes=0:log=-1", 0);
        ffmpeg::check(avcodec_open2(video, codec, nullptr), QStringLiteral("open H.264 encoder"));
        m_videoStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_videoStream)
            throw std::bad_alloc();
        m_videoStream->time_base = video->time_base;
        m_videoStream->avg_frame_rate = video->framerate;
        ffmpeg::check(avcodec_parameters_from_context(m_videoStream->codecpar, video), QStringLiteral("video stream"));
    }

    void openAudioEncoder()
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw captureError(ENOSYS, QStringLiteral("no AAC encoder in this FFmpeg"));
        m_audio.reset(avcodec_alloc_context3(codec));
        if (!m_audio)
            throw std::bad_alloc();
        AVCodecContext *audio = m_audio.get();
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = m_audioFormat->sampleRate;
        av_channel_layout_default(&audio->ch_layout, m_audioFormat->channels);
        audio->bit_rate = 128'000;
        audio->time_base = AVRational{1, audio->sample_rate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ffmpeg::check(avcodec_open2(audio, codec, nullptr), QStringLiteral("open AAC encoder"));
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioStream)
            throw std::bad_alloc();
        m_audioStream->time_base = audio->time_base;
        ffmpeg::check(avcodec_parameters_from_context(m_audioStream->codecpar, audio), QStringLiteral("audio stream"));
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_audioFormat->channels, audio->sample_rate));
        if (!m_fifo)
            throw std::bad_alloc();
        m_audioFrameSize = audio->frame_size > 0 ? audio->frame_size : kAudioFrameSize;
    }

    void addVideo(AVFrame *frame, std::int64_t timeNs)
    {
        std::int64_t slot = 0;
        if (!m_started) {
            m_started = true;
            m_startNs = timeNs;
        } else {
            // Each frame takes the next slot unless it comes well over a frame
            // late: delivery jitter must neither count as a drop nor shift the
            // picture against the sound; a real gap keeps the picture on time.
            const double exact = double(timeNs - m_startNs) / m_frameNs;
            slot = m_lastSlot + 1;
            // Recorded, it would run the picture ahead of the sound for good.
            if (double(slot) - exact > kEarlyFrames)
                return;
            if (exact - double(m_lastSlot) > kGapFrames) {
                slot = std::llround(exact);
                m_dropped += quint64(slot - m_lastSlot - 1);
            }
        }
        m_lastSlot = slot;

        // Frames come in the encoder's layout already, unless the camera
        // changed its size during the take.
        const AVFrame *made = m_frames.make(*frame, m_width, m_height, m_videoFormat.fullRange);
        if (!made)
            throw captureError(EINVAL, QStringLiteral("cannot convert the camera's frames"));
        AVFrame *input = const_cast<AVFrame *>(made);
        input->pts = slot;
        // Fragments close at key frames: one every two seconds of media time,
        // however few frames the camera delivered in them (low light, a busy
        // machine), so a crash loses at most the last two seconds.
        if (slot >= m_nextKeySlot) {
            input->pict_type = AV_PICTURE_TYPE_I;
            m_nextKeySlot = slot + m_fragmentSlots;
        } else {
            input->pict_type = AV_PICTURE_TYPE_NONE;
        }
        encode(m_video.get(), m_videoStream, input);
        ++m_recorded;

        if (m_audio) {
            for (auto &pending : m_pendingAudio)
                addAudio(pending.frame.get(), pending.timeNs);
            m_pendingAudio.clear();
            drainAudio(false);
        }
    }

    // Audio before the first video frame waits for it: the take's time zero is that frame.
    void addAudio(AVFrame *frame, std::int64_t timeNs)
    {
        if (!m_audio)
            return;
        if (!m_started) {
            ffmpeg::FramePtr copy(av_frame_clone(frame));
            if (copy)
                m_pendingAudio.push_back({std::move(copy), timeNs, false});
            // Only the sound just before the first picture is ever used.
            while (!m_pendingAudio.empty() && timeNs - m_pendingAudio.front().timeNs > kMaxPendingAudioNs)
                m_pendingAudio.pop_front();
            return;
        }
        const int rate = m_audio->sample_rate;
        const std::int64_t tolerance = rate / 100;
        const std::int64_t start = std::llround(double(timeNs - m_startNs) * rate / 1e9);
        std::int64_t skip = 0;
        if (start > m_nextSample + tolerance)
            writeSilence(std::min<std::int64_t>(start - m_nextSample, std::int64_t(rate) * 10));
        else if (start < m_nextSample - tolerance)
            skip = m_nextSample - start;
        if (skip >= frame->nb_samples)
            return;
        std::vector<void *> planes(std::size_t(m_audioFormat->channels));
        for (int c = 0; c < m_audioFormat->channels; ++c) {
            const int source = std::min(c, frame->ch_layout.nb_channels - 1);
            planes[std::size_t(c)] = reinterpret_cast<float *>(frame->extended_data[source]) + skip;
        }
        const int count = frame->nb_samples - int(skip);
        ffmpeg::check(av_audio_fifo_write(m_fifo.get(), planes.data(), count), QStringLiteral("audio buffer"));
        m_nextSample += count;
    }

    void writeSilence(std::int64_t samples)
    {
        std::vector<float> zeros(std::size_t(samples), 0.0f);
        std::vector<void *> planes(std::size_t(m_audioFormat->channels), zeros.data());
        ffmpeg::check(av_audio_fifo_write(m_fifo.get(), planes.data(), int(samples)), QStringLiteral("audio buffer"));
        m_nextSample += samples;
    }

    // Encodes audio up to the end of the video written so far, so both streams
    // end together; at the end the last short frame goes too.
    void drainAudio(bool final)
    {
        const std::int64_t videoEnd = std::llround(double(m_lastSlot + 1) * m_frameNs * m_audio->sample_rate / 1e9);
        for (;;) {
            const std::int64_t allowed = videoEnd - m_audioPts;
            const int available = av_audio_fifo_size(m_fifo.get());
            int take = int(std::min<std::int64_t>({std::int64_t(m_audioFrameSize), allowed, std::int64_t(available)}));
            if (take <= 0 || (!final && take < m_audioFrameSize))
                break;
            AVFrame *chunk = audioChunk(take);
            ffmpeg::check(av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(chunk->data), take), QStringLiteral("audio buffer"));
            // Shifted by the encoder's priming so no packet starts before zero:
            // fragments carry no edit list, and a negative start would make the
            // muxer move the video instead. The sound lags by the priming
            // (about 21 ms at 48 kHz), well within one frame.
            chunk->pts = m_audioPts + m_audio->initial_padding;
            m_audioPts += take;
            encode(m_audio.get(), m_audioStream, chunk);
            if (take < m_audioFrameSize)
                break;
        }
    }

    // The frame for `samples` of audio: the last one again once the encoder let go of it.
    AVFrame *audioChunk(int samples)
    {
        AVFrame *chunk = m_audioChunk.get();
        if (chunk->buf[0] && chunk->nb_samples == samples && av_frame_is_writable(chunk))
            return chunk;
        av_frame_unref(chunk);
        chunk->format = AV_SAMPLE_FMT_FLTP;
        chunk->sample_rate = m_audio->sample_rate;
        chunk->nb_samples = samples;
        ffmpeg::check(av_channel_layout_copy(&chunk->ch_layout, &m_audio->ch_layout), QStringLiteral("audio frame"));
        ffmpeg::check(av_frame_get_buffer(chunk, 0), QStringLiteral("audio frame"));
        return chunk;
    }

    void encode(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame)
    {
        ffmpeg::check(avcodec_send_frame(encoder, frame), QStringLiteral("encode"));
        AVPacket *packet = m_packet.get();
        for (;;) {
            const int received = avcodec_receive_packet(encoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            ffmpeg::check(received, QStringLiteral("encode"));
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes the packet's data and leaves it blank for the next one.
            ffmpeg::check(av_interleaved_write_frame(m_output.get(), packet), QStringLiteral("write %1").arg(m_path));
        }
    }

    void finish()
    {
        if (!m_started)
            throw captureError(ENODATA, QStringLiteral("no video frames reached the recording"));
        if (m_audio) {
            m_pendingAudio.clear();
            // A microphone that delivered less than the video lasted is filled with silence.
            const std::int64_t videoEnd = std::llround(double(m_lastSlot + 1) * m_frameNs * m_audio->sample_rate / 1e9);
            if (m_nextSample < videoEnd)
                writeSilence(videoEnd - m_nextSample);
            drainAudio(true);
            encode(m_audio.get(), m_audioStream, nullptr);
        }
        encode(m_video.get(), m_videoStream, nullptr);
        const int trailer = av_write_trailer(m_output.get());
        if (trailer < 0) {
            // Every fragment is on disk already: the movie plays without its
            // closing index, so the take counts as finished despite the error.
            throw TrailerFailed{PlatformError(QStringLiteral("FFmpeg"), trailer,
                QStringLiteral("finish %1: %2").arg(m_path, ffmpeg::errorText(trailer)))};
        }
    }

    struct TrailerFailed {
        PlatformError error;
    };

    QString m_path;
    CaptureMovieFileOutput::FinishHandler m_onFinish;
    MovieRecorder::VideoFormat m_videoFormat;
    std::optional<MovieRecorder::AudioFormat> m_audioFormat;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    std::vector<ffmpeg::FramePtr> m_spareFrames;
    std::size_t m_queuedVideo = 0;
    bool m_stopRequested = false;
    bool m_stopAfterFirstPicture = false;
    std::chrono::steady_clock::time_point m_firstPictureDeadline;
    bool m_hasPicture = false;
    bool m_ended = false;
    std::atomic<quint64> m_recorded{0};
    std::atomic<quint64> m_dropped{0};

    // Owned by the take's thread.
    ffmpeg::OutputFormatPtr m_output;
    ffmpeg::CodecContextPtr m_video;
    ffmpeg::CodecContextPtr m_audio;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    EncoderFrameMaker m_frames;
    ffmpeg::PacketPtr m_packet = ffmpeg::makePacket();
    ffmpeg::FramePtr m_audioChunk = ffmpeg::makeFrame();
    ffmpeg::AudioFifoPtr m_fifo;
    std::deque<Item> m_pendingAudio;
    int m_width = 0;
    int m_height = 0;
    double m_frameNs = 0;
    int m_audioFrameSize = kAudioFrameSize;
    bool m_started = false;
    std::int64_t m_startNs = 0;
    std::int64_t m_lastSlot = -1;
    std::int64_t m_fragmentSlots = 1;
    std::int64_t m_nextKeySlot = 0;
    std::int64_t m_nextSample = 0;
    std::int64_t m_audioPts = 0;

    std::thread m_thread; // last: started once everything else exists
};

MovieRecorder::~MovieRecorder()
{
    std::shared_ptr<Take> take;
    {
        std::lock_guard lock(m_mutex);
        take = std::move(m_take);
        m_lastTake.reset();
    }
    // Destroying the take stops it and waits for its file to be finished.
}

void MovieRecorder::setInputFormats(std::optional<VideoFormat> video, std::optional<AudioFormat> audio)
{
    {
        std::lock_guard lock(m_mutex);
        m_video = video;
        m_audio = audio;
    }
    std::lock_guard lock(m_levelMutex);
    const std::size_t channels = audio ? std::size_t(audio->channels) : 0;
    m_sumOfSquares.assign(channels, 0.0);
    m_sampleCounts.assign(channels, 0);
    m_lastLevels.assign(channels, -160.0f);
}

void MovieRecorder::start(const QString &path, CaptureMovieFileOutput::FinishHandler onFinish)
{
    std::shared_ptr<Take> previous;
    {
        std::lock_guard lock(m_mutex);
        if (m_take && m_take->isRecording())
            return;
        previous = std::move(m_take);
        if (!m_video) {
            m_lastTake.reset();
            m_take.reset();
            // No camera feeds the session: the take fails at once, still reporting its finish.
            std::thread([path, onFinish] {
                if (onFinish)
                    onFinish(path, CaptureMovieFileOutput::FinishError{
                                       captureError(ENODEV, QStringLiteral("the session has no running camera")), false});
            }).detach();
            return;
        }
        m_take = std::make_shared<Take>(path, std::move(onFinish), *m_video, m_audio);
        m_lastTake = m_take;
    }
    previous.reset(); // joins a finished take's thread outside the lock
}

void MovieRecorder::stop()
{
    std::shared_ptr<Take> take;
    {
        std::lock_guard lock(m_mutex);
        take = m_take;
    }
    if (take)
        take->requestStopAfterFirstPicture();
}

bool MovieRecorder::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_take && m_take->isRecording();
}

bool MovieRecorder::acceptsFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_take && m_take->acceptsFrames();
}

void MovieRecorder::videoFrame(const AVFrame *frame, std::int64_t timeNs)
{
    std::shared_ptr<Take> take;
    {
        std::lock_guard lock(m_mutex);
        take = m_take;
    }
    if (take)
        take->pushVideo(frame, timeNs);
}

void MovieRecorder::audioFrame(const AVFrame *frame, std::int64_t timeNs)
{
    {
        std::lock_guard lock(m_levelMutex);
        const int channels = std::min(frame->ch_layout.nb_channels, int(m_sumOfSquares.size()));
        for (int c = 0; c < channels; ++c) {
            const float *samples = reinterpret_cast<const float *>(frame->extended_data[c]);
            double sum = 0;
            for (int i = 0; i < frame->nb_samples; ++i)
                sum += double(samples[i]) * samples[i];
            m_sumOfSquares[std::size_t(c)] += sum;
            m_sampleCounts[std::size_t(c)] += frame->nb_samples;
        }
    }
    std::shared_ptr<Take> take;
    {
        std::lock_guard lock(m_mutex);
        take = m_take;
    }
    if (take)
        take->pushAudio(frame, timeNs);
}

std::vector<float> MovieRecorder::takePowerLevels()
{
    std::lock_guard lock(m_levelMutex);
    for (std::size_t c = 0; c < m_sumOfSquares.size(); ++c) {
        if (m_sampleCounts[c] == 0)
            continue;
        const double meanSquare = m_sumOfSquares[c] / double(m_sampleCounts[c]);
        m_lastLevels[c] = meanSquare > 0 ? float(std::max(-160.0, 10.0 * std::log10(meanSquare))) : -160.0f;
        m_sumOfSquares[c] = 0;
        m_sampleCounts[c] = 0;
    }
    return m_lastLevels;
}

quint64 MovieRecorder::recordedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lastTake ? m_lastTake->recorded() : 0;
}

quint64 MovieRecorder::droppedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lastTake ? m_lastTake->dropped() : 0;
}

} // namespace quil::capture
