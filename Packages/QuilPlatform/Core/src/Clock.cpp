/*
 * Provides the system's time and a sleep that can be cancelled: a timer and the token's callback
 * both try to settle one completion, and the first decides whether sleep returns or throws.
 */
#include "QuilPlatform/Clock.h"

#include "QuilPlatform/CancellationError.h"
#include "QuilPlatform/Completion.h"

#include <QTimer>

namespace quil {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }

    QCoro::Task<> sleep(std::chrono::nanoseconds duration, CancelToken token) override
    {
        token.throwIfCancelled();
        Completion<bool> woken; // false: cancelled
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [woken] { woken.resolve(true); });
        // A negative duration becomes zero, and rounding up keeps the sleep from ending early: 1.2
        // ms waits 2 ms.
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::nanoseconds(0))));
        // Has to be held until the wait is over, as its destructor removes the callback.
        auto registration = token.onCancel([woken] { woken.resolve(false); });
        const bool reached = co_await woken;
        if (!reached)
            throw CancellationError();
    }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace quil
