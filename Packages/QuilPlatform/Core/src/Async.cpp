/*
 * Hands jobs to Qt's global thread pool or to the application's event loop, and lets coroutines
 * wait for a clock or for several tasks.
 */
#include "QuilPlatform/Async.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quil {

namespace detail {

void startOnPool(std::function<void()> job)
{
    QThreadPool::globalInstance()->start(std::move(job));
}

} // namespace detail

QCoro::Task<> sleepFor(std::chrono::nanoseconds duration, CancelToken token, Clock &clock)
{
    co_await clock.sleep(duration, std::move(token));
}

QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr firstError;
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            // The first error is kept and rethrown after the loop, so a failing task doesn't stop
            // the ones behind it from being awaited.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void runOnMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace quil
