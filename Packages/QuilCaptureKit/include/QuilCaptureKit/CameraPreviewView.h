#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

namespace quil {

class CapturePreviewOutput;
class CaptureSession;

// Shows the live picture of a capture session on a black background. The
// session given at construction is the one shown for the view's life: it is
// attached on the session's work queue after construction and detached there
// when the view goes. Main thread.
class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    enum class Gravity { Resize, ResizeAspect, ResizeAspectFill };

    CameraPreviewView(std::shared_ptr<CaptureSession> session, Gravity gravity, QWidget *parent = nullptr);
    ~CameraPreviewView() override;

    Gravity gravity() const { return m_gravity; }
    void setGravity(Gravity gravity);

    // Frames shown so far (diagnostics).
    quint64 frameCount() const;

    // Where a frame of `frame` size is drawn inside `bounds`: stretched, fitted
    // whole (centred) or filling (centred, cropped by the bounds).
    static QRect targetRect(QSize frame, QRect bounds, Gravity gravity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Bridge;
    std::shared_ptr<CaptureSession> m_attachedSession;
    std::shared_ptr<CapturePreviewOutput> m_output;
    std::shared_ptr<Bridge> m_bridge;
    Gravity m_gravity;
};

} // namespace quil
