// Here: camera and microphone capture, V4L2 and PulseAudio devices read through libavdevice.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include "QuilPlatform/CaptureDeviceInput.h"

namespace quil {

class CaptureMovieFileOutput;
class CapturePreviewOutput;
class SerialExecutor;

namespace capture {
class CaptureFanOut;
}

// One capture session: a camera input, an optional microphone input, movie
// outputs and previews. Running, each input is read through libavdevice on its
// own thread; frames are stamped on one steady clock and fanned out to the
// previews, the level readers and the recorders. The session opens the camera
// with the device's active format and frame duration, reopens it when these
// change, and writes back what the device really accepted.
//
// Thread-safe; configuration and start/stop are meant for one serial queue.
class CaptureSession {
public:
    CaptureSession();
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;
    ~CaptureSession();

    // Changes between begin and commit take effect at commit.
    void beginConfiguration();
    void commitConfiguration();

    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    // One camera and one microphone at most.
    bool canAddInput(const std::shared_ptr<CaptureDeviceInput> &input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput> &input);

    std::vector<std::shared_ptr<CaptureMovieFileOutput>> outputs() const;
    bool canAddOutput(const std::shared_ptr<CaptureMovieFileOutput> &output) const;
    void addOutput(std::shared_ptr<CaptureMovieFileOutput> output);
    void removeOutput(const std::shared_ptr<CaptureMovieFileOutput> &output);

    // "high", "medium", "low" or a size preset such as "1920x1080". Setting one
    // picks the camera's format closest to it at commit.
    bool canSetSessionPreset(const QString &preset) const;
    void setSessionPreset(const QString &preset);
    QString sessionPreset() const;

    void startRunning();
    void stopRunning();
    // False too once the camera has stopped delivering (unplugged); a new
    // startRunning opens it again.
    bool isRunning() const;

    void attachPreview(const std::shared_ptr<CapturePreviewOutput> &preview);
    void detachPreview(const std::shared_ptr<CapturePreviewOutput> &preview);

    // The serial queue its owner does session work on, for code that has only
    // the session. Held weakly: the owner's queue must not be released on its
    // own worker by a job that drops the last reference to the session.
    void setAssociatedWorkQueue(const std::shared_ptr<SerialExecutor> &queue);
    std::shared_ptr<SerialExecutor> associatedWorkQueue() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil
