#pragma once

// Reads one capture device through libavdevice on a thread of its own and
// hands every decoded frame, stamped on the steady clock, to its sink.
// Private to QuilPlatformCapture.

#include <QuilPlatform/CaptureDevice.h>
#include <QuilPlatform/MediaTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "FFmpegPtr.h"

namespace quil::capture {

// Nanoseconds on the one clock every frame of a session is stamped with.
std::int64_t captureClockNow();

// A converter from a camera frame's layout to `to` at the given size. The
// full-range "J" layouts MJPEG decodes to are read as their plain layouts
// with the range said explicitly, as swscale wants.
SwsContext *frameConverter(SwsContext *previous, const AVFrame &frame, int width, int height, AVPixelFormat to,
    bool fullRangeOut = false);
// True for the layouts that carry full-range samples by name.
bool isFullRangeLayout(int pixelFormat);

class InputSink {
public:
    virtual ~InputSink() = default;
    // Video frames come as the device delivers them (decoded, native pixel format).
    virtual void videoFrame(const AVFrame *frame, std::int64_t timeNs) = 0;
    // Audio frames come as planar float at the device's rate.
    virtual void audioFrame(const AVFrame *frame, std::int64_t timeNs) = 0;
};

class InputReader {
public:
    struct VideoAccepted {
        CaptureDeviceFormat format;
        MediaTime frameDuration;
        bool fullRange = false; // decoded frames use the full sample range (MJPEG)
    };
    struct AudioAccepted {
        int sampleRate = 0;
        int channels = 0;
    };

    // Opens the camera with its active format and frame duration and reads back
    // what it accepted. Throws PlatformError when the device does not open.
    static std::unique_ptr<InputReader> openVideo(CaptureDevice &device, InputSink &sink);
    static std::unique_ptr<InputReader> openAudio(CaptureDevice &device, InputSink &sink);

    InputReader(const InputReader &) = delete;
    InputReader &operator=(const InputReader &) = delete;
    // Stops reading and joins the thread.
    ~InputReader();

    const VideoAccepted &videoAccepted() const { return m_video; }
    const AudioAccepted &audioAccepted() const { return m_audio; }
    // Starts the reading thread.
    void start();
    // True once the device stopped delivering (unplugged, failed) without being asked to.
    bool hasEnded() const { return m_ended.load(); }

private:
    InputReader(CaptureDevice::MediaType type, InputSink &sink);
    // FFmpeg's interrupt callback: ends a blocked open or read when stopping or
    // past the open deadline.
    static int interruptWhenStopping(void *opaque);
    void open(const char *formatName, const QString &url, AVDictionary *options);
    // The virtual camera: its filter graph read directly, so its frames come
    // from the graph's own buffer pool, neither copied into packets nor decoded.
    void openGraph(const QString &description);
    void run();
    void runGraph();
    void deliverVideo(AVFrame *frame);
    void deliverAudio(AVFrame *frame);
    // The capture time of a frame on the session clock, from the device's own
    // timestamp where it has one; -1 when it has none.
    std::int64_t stampFromSource(const AVFrame &frame, std::int64_t arrival);

    CaptureDevice::MediaType m_type;
    InputSink &m_sink;
    VideoAccepted m_video;
    AudioAccepted m_audio;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::int64_t> m_openDeadlineNs{0}; // 0: none
    ffmpeg::InputFormatPtr m_input;
    ffmpeg::CodecContextPtr m_decoder;
    ffmpeg::FilterGraphPtr m_graph;
    AVFilterContext *m_graphOutput = nullptr; // owned by m_graph
    AVRational m_timeBase{1, 1'000'000'000}; // of the frames read
    ffmpeg::SwrPtr m_resampler;
    ffmpeg::FramePtr m_converted;
    int m_streamIndex = -1;
    std::int64_t m_nextAudioTime = -1;
    std::optional<std::int64_t> m_sourceOffset; // session clock minus source clock
    std::int64_t m_lateSinceNs = -1;            // first arrival of the current lag; -1: none
    std::thread m_thread;
};

} // namespace quil::capture
