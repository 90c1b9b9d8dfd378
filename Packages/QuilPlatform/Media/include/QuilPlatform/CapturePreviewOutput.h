#pragma once

#include <QImage>

#include <functional>
#include <mutex>

namespace quil {

class CaptureSession;

// The live picture of a session: holds the latest frame as an image. A session
// fills it from its capture thread while it is attached; any thread may read.
class CapturePreviewOutput {
public:
    QImage latestFrame() const;
    quint64 frameCount() const;

    // Called on the capture thread after each new frame; it must only post or
    // set a flag. Set it before attaching the output.
    void setFrameHandler(std::function<void()> handler);

private:
    friend class CaptureSession;
    void deliver(QImage frame);

    mutable std::mutex m_mutex;
    QImage m_frame;
    quint64 m_frameCount = 0;
    std::function<void()> m_handler;
};

} // namespace quil
