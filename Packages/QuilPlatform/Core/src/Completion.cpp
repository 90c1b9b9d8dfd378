/*
 * Brings a waiting coroutine and its result together across threads. suspend records the handle
 * and an object living in the waiting thread, and settle stores the result and resumes the handle
 * there. The mutex orders the two: when the result came first, suspend returns false and the
 * coroutine goes on without waiting.
 */
#include "QuilPlatform/Completion.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace quil::detail {

QObject *resumeContextForCurrentThread()
{
    auto *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return app;
    // Lives and dies with this thread; its events run in this thread's loop.
    static thread_local std::unique_ptr<QObject> context(new QObject);
    return context.get();
}

bool ResumePoint::suspend(std::coroutine_handle<> handle)
{
    std::lock_guard lock(m_mutex);
    if (m_settled)
        return false;
    m_handle = handle;
    m_context = resumeContextForCurrentThread();
    return true;
}

bool ResumePoint::settle(const std::function<void()> &store, ResumeMode mode)
{
    std::coroutine_handle<> handle;
    QPointer<QObject> context;
    {
        std::lock_guard lock(m_mutex);
        // Only the first result is stored; later callers get false.
        if (m_settled)
            return false;
        store();
        m_settled = true;
        // Taken out under the lock and resumed after it, because the resumed coroutine may call
        // back into this object.
        handle = std::exchange(m_handle, {});
        context = m_context;
    }
    if (!handle || !context)
        return true;
    if (mode == ResumeMode::InlineOnSameThread && context->thread() == QThread::currentThread()) {
        handle.resume();
        return true;
    }
    QMetaObject::invokeMethod(context.data(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    return true;
}

bool ResumePoint::isSettled() const
{
    std::lock_guard lock(m_mutex);
    return m_settled;
}

} // namespace quil::detail
