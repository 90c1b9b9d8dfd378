#pragma once

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/Completion.h>

#include <QCoro/QCoroTask>

#include <chrono>

namespace quil::detail {

// Settles `done` with `lateValue` once `clock` has slept `duration`, unless
// the token is cancelled first.
template<typename T>
QCoro::Task<> settleWhenLate(Clock &clock, std::chrono::nanoseconds duration, CancelToken token, Completion<T> done,
                             T lateValue)
{
    try {
        co_await clock.sleep(duration, token);
    } catch (const CancellationError &) {
        co_return;
    }
    done.resolve(std::move(lateValue));
}

// Awaits `done`, or `lateValue` after `duration` on `clock`, whichever comes first.
template<typename T>
QCoro::Task<T> firstOf(Completion<T> done, Clock &clock, std::chrono::nanoseconds duration, T lateValue)
{
    CancelToken timer;
    QCoro::Task<> late = settleWhenLate<T>(clock, duration, timer, done, std::move(lateValue));
    T value = co_await done;
    timer.cancel();
    co_await std::move(late);
    co_return value;
}

} // namespace quil::detail
