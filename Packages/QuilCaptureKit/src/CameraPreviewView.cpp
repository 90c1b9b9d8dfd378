/*
 * Shows a capture session's latest video frame in a widget, fitted by the chosen gravity. The view
 * hands the session a preview output; each new frame there asks for a repaint through a shared
 * bridge, and painting then pulls the latest frame from the output. Attaching and detaching run on
 * the session's work queue, which keeps the session and output alive after the view has gone.
 */
#include "QuilCaptureKit/CameraPreviewView.h"

#include "QuilCaptureKit/CaptureController.h"

#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/CaptureSession.h>

#include <QMetaObject>
#include <QPainter>

#include <atomic>
#include <mutex>

namespace quil {

// Lets the capture thread ask for a repaint without ever touching a view that
// is gone: the view clears itself out under the lock before it dies.
struct CameraPreviewView::Bridge {
    // Guards the view pointer between the frame handler and the view's destructor.
    std::mutex mutex;
    CameraPreviewView *view = nullptr;
    std::atomic<bool> repaintQueued{false};
};

CameraPreviewView::CameraPreviewView(std::shared_ptr<CaptureSession> session, Gravity gravity, QWidget *parent)
    : QWidget(parent),
      m_attachedSession(std::move(session)),
      m_output(std::make_shared<CapturePreviewOutput>()),
      m_bridge(std::make_shared<Bridge>()),
      m_gravity(gravity)
{
    // Qt no longer clears the background, so painting must cover every pixel; hence the black fill
    // in paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bridge->view = this;
    m_output->setFrameHandler([bridge = m_bridge] {
        // Frames arriving while a repaint is already queued add no further events.
        if (bridge->repaintQueued.exchange(true))
            return;
        std::lock_guard lock(bridge->mutex);
        if (!bridge->view)
            return;
        QMetaObject::invokeMethod(bridge->view, [bridge] {
            // Cleared before the update, so a frame arriving from here on queues a repaint of its
            // own.
            bridge->repaintQueued = false;
            if (bridge->view)
                bridge->view->update();
        }, Qt::QueuedConnection);
    });
    if (m_attachedSession) {
        // On the session's queue, so attaching keeps its place among starts, stops and reconfigurations.
        CaptureController::sessionWorkQueue(*m_attachedSession)->post([session = m_attachedSession, output = m_output] {
            session->attachPreview(output);
        });
    }
}

CameraPreviewView::~CameraPreviewView()
{
    {
        std::lock_guard lock(m_bridge->mutex);
        m_bridge->view = nullptr;
    }
    // Posted to the same serial queue as the attach, so it can't overtake it.
    if (const auto session = std::exchange(m_attachedSession, nullptr)) {
        CaptureController::sessionWorkQueue(*session)->post([session, output = m_output] {
            session->detachPreview(output);
        });
    }
}

void CameraPreviewView::setGravity(Gravity gravity)
{
    if (m_gravity == gravity)
        return;
    m_gravity = gravity;
    update();
}

quint64 CameraPreviewView::frameCount() const
{
    return m_output->frameCount();
}

// Fits a frame into the bounds, centred. A 1920×1080 frame in 400×400 becomes 400×225 with
// ResizeAspect and about 711×400 with the expanding mode, whose overhang the painter clips.
QRect CameraPreviewView::targetRect(QSize frame, QRect bounds, Gravity gravity)
{
    if (gravity == Gravity::Resize || frame.isEmpty() || bounds.isEmpty())
        return bounds;
    const QSize scaled = frame.scaled(bounds.size(),
        gravity == Gravity::ResizeAspect ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(bounds.center());
    return target;
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_output->latestFrame();
    if (frame.isNull())
        return;
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(targetRect(frame.size(), rect(), m_gravity), frame);
}

} // namespace quil
