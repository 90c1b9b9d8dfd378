#pragma once

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <chrono>

#include "QuilPlatform/CancelToken.h"

namespace quil {

// The one source of time: wall time for what people read, steady time for
// elapsed times, and sleeping. Components take a Clock& so tests can pass a
// ManualClock and advance it instead of waiting.
class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    virtual SteadyTime steadyNow() const = 0;
    // Resumes after `duration` on the calling thread; throws CancellationError
    // as soon as `token` is cancelled.
    virtual QCoro::Task<> sleep(std::chrono::nanoseconds duration, CancelToken token) = 0;

    // The real clock, shared by the whole process.
    static Clock &system();
};

} // namespace quil
