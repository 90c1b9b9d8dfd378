/*
 * Holds the newest preview picture and a running count under one mutex, and signals a handler when
 * a picture arrives.
 */
#include "QuilPlatform/CapturePreviewOutput.h"

namespace quil {

QImage CapturePreviewOutput::latestFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_frame;
}

quint64 CapturePreviewOutput::frameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frameCount;
}

void CapturePreviewOutput::setFrameHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void CapturePreviewOutput::deliver(QImage frame)
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(frame);
        ++m_frameCount;
        handler = m_handler;
    }
    // Called with the mutex released, so the handler can call latestFrame or frameCount without
    // deadlocking.
    if (handler)
        handler();
}

} // namespace quil
