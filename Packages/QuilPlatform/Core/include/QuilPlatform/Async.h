#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "QuilPlatform/CancelToken.h"
#include "QuilPlatform/Clock.h"
#include "QuilPlatform/Completion.h"

namespace quil {

namespace detail {
void startOnPool(std::function<void()> job);
} // namespace detail

// Sleeps on `clock`; throws CancellationError at once when `token` is cancelled.
QCoro::Task<> sleepFor(std::chrono::nanoseconds duration, CancelToken token, Clock &clock = Clock::system());

// Runs `fn` on the shared thread pool and resumes the caller on its own thread
// with the result or the exception `fn` threw. Short blocking work goes here
// (listings, probes, reads); long media work goes to runMediaWork (MediaExecutor.h).
template<typename F>
QCoro::Task<std::invoke_result_t<F>> runInBackground(F fn)
{
    using R = std::invoke_result_t<F>;
    Completion<R> done;
    detail::startOnPool([fn = std::move(fn), done]() mutable { done.settleWith(fn); });
    co_return co_await done;
}

// Awaits every task (they all run already) and returns their results in order.
// When any failed, the first failure is rethrown, but only after all have ended.
template<typename T>
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr firstError;
    for (auto &task : tasks) {
        try {
            results.push_back(co_await std::move(task));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    co_return results;
}

QCoro::Task<> whenAll(std::vector<QCoro::Task<>> tasks);

// Queues `fn` to run on the main thread's event loop, even when called from it.
void runOnMain(std::function<void()> fn);

} // namespace quil
