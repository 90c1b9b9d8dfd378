/*
 * Keeps a wall time and a steady time that move only on request, and lets coroutines sleep against
 * the steady one. A sleep parks a completion under its deadline; advance resolves the deadlines
 * within its step one by one and runs each woken flow before looking for the next. Cancelling
 * resolves the same completion with false, which the sleeper turns into CancellationError. One
 * mutex guards both times and the sleepers.
 */
#include "QuilPlatform/ManualClock.h"

#include "QuilPlatform/CancellationError.h"

namespace quil {

ManualClock::ManualClock(QDateTime start) : m_wall(std::move(start)), m_steady(std::chrono::hours(1000)) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

Clock::SteadyTime ManualClock::steadyNow() const
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

QCoro::Task<> ManualClock::sleep(std::chrono::nanoseconds duration, CancelToken token)
{
    token.throwIfCancelled();
    Completion<bool> woken;
    {
        std::lock_guard lock(m_mutex);
        // A negative duration counts as zero, and even then the sleeper waits for the next
        // advance.
        m_sleepers.emplace(m_steady + std::max(duration, std::chrono::nanoseconds(0)), woken);
    }
    auto registration = token.onCancel([this, woken] {
        woken.resolve(false);
        std::lock_guard lock(m_mutex);
        // Resolving first makes this entry recognisable by its settled state, as several sleepers
        // may share a deadline.
        std::erase_if(m_sleepers, [](const auto &entry) { return entry.second.isSettled(); });
    });
    const bool reached = co_await woken;
    if (!reached)
        throw CancellationError();
}

void ManualClock::advance(std::chrono::nanoseconds by)
{
    SteadyTime target;
    {
        std::lock_guard lock(m_mutex);
        target = m_steady + by;
    }
    for (;;) {
        Completion<bool> next;
        {
            std::lock_guard lock(m_mutex);
            auto first = m_sleepers.begin();
            if (first == m_sleepers.end() || first->first > target)
                break;
            // Step time to each deadline in turn, so a woken flow reads the time it asked for.
            const auto wake = first->first;
            m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(wake - m_steady).count());
            m_steady = std::max(m_steady, wake);
            next = first->second;
            m_sleepers.erase(first);
        }
        // Called with the lock free, because the woken flow runs inside this call and may read the
        // time or sleep again. A new deadline up to `target` is picked up by the next round.
        next.resolve(true, detail::ResumeMode::InlineOnSameThread);
    }
    std::lock_guard lock(m_mutex);
    m_wall = m_wall.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(target - m_steady).count());
    m_steady = target;
}

void ManualClock::setNow(const QDateTime &wall)
{
    std::lock_guard lock(m_mutex);
    m_wall = wall;
}

int ManualClock::sleeperCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_sleepers.size());
}

} // namespace quil
