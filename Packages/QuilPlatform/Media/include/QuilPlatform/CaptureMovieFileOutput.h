#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QuilPlatform/PlatformError.h"

namespace quil {

namespace capture {
class MovieRecorder;
}

// Records the session it is added to into a movie: H.264 (x264, real-time
// preset) and AAC, QuickTime for a ".mov" path and MPEG-4 otherwise, written
// as fragments every two seconds so that a take cut short by a crash stays
// readable up to its last fragment. One recording at a time; any thread.
class CaptureMovieFileOutput {
public:
    struct FinishError {
        PlatformError error;
        // The movie was closed properly despite the error (an input that ended early).
        bool recordingFinishedSuccessfully = false;
    };
    // Called once per recording, on the recorder's own thread, on success,
    // error and failed open alike.
    using FinishHandler = std::function<void(const QString &path, const std::optional<FinishError> &error)>;

    CaptureMovieFileOutput();
    CaptureMovieFileOutput(const CaptureMovieFileOutput &) = delete;
    CaptureMovieFileOutput &operator=(const CaptureMovieFileOutput &) = delete;
    ~CaptureMovieFileOutput();

    // Ignored while a recording runs (its finish handler is not called).
    void startRecording(const QString &path, FinishHandler onFinish);
    // Frames captured after this call are not recorded; the finish follows.
    void stopRecording();
    bool isRecording() const;

    // The average power, in dB, of each audio channel reaching this output
    // since the last call; empty when the session has no microphone.
    std::vector<float> audioChannelPowerLevels();

    // For measurements: frames of the current or last recording.
    quint64 recordedFrameCount() const;
    quint64 droppedFrameCount() const;

private:
    friend class CaptureSession;
    std::shared_ptr<capture::MovieRecorder> m_recorder;
};

} // namespace quil
