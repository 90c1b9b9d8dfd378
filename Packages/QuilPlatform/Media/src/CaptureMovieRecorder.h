#pragma once

// The recorder behind CaptureMovieFileOutput: each take runs on a thread of its
// own with its encoders and muxer, fed by the session's capture threads through
// a bounded queue. Private to QuilPlatformCapture.

#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/MediaTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FFmpegPtr.h"

namespace quil::capture {

class Take;

class MovieRecorder {
public:
    struct VideoFormat {
        int width = 0;
        int height = 0;
        MediaTime frameDuration;
        bool fullRange = false;
    };
    struct AudioFormat {
        int sampleRate = 0;
        int channels = 0;
    };

    ~MovieRecorder();

    // What the session's inputs deliver; a take records with the formats in force when it starts.
    void setInputFormats(std::optional<VideoFormat> video, std::optional<AudioFormat> audio);

    void start(const QString &path, CaptureMovieFileOutput::FinishHandler onFinish);
    // A stop before the take's first picture lets that picture in first.
    void stop();
    bool isRecording() const;
    // Whether frames still go to the take: while it records, and while a
    // stop waits for its first picture.
    bool acceptsFrames() const;

    // From the capture threads.
    void videoFrame(const AVFrame *frame, std::int64_t timeNs);
    void audioFrame(const AVFrame *frame, std::int64_t timeNs);

    std::vector<float> takePowerLevels();
    quint64 recordedFrameCount() const;
    quint64 droppedFrameCount() const;

private:
    mutable std::mutex m_mutex;
    std::optional<VideoFormat> m_video;
    std::optional<AudioFormat> m_audio;
    std::shared_ptr<Take> m_take;
    std::shared_ptr<Take> m_lastTake;

    std::mutex m_levelMutex;
    std::vector<double> m_sumOfSquares;
    std::vector<std::int64_t> m_sampleCounts;
    std::vector<float> m_lastLevels;
};

} // namespace quil::capture
