#pragma once

#include <QDateTime>

#include <chrono>
#include <map>
#include <mutex>

#include "QuilPlatform/Clock.h"
#include "QuilPlatform/Completion.h"

namespace quil {

// A clock that moves only when a test advances it. Sleepers wake in deadline
// order; those that slept on the advancing thread have run up to their next
// await before advance() returns, so a test can assert right after it.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));

    QDateTime now() const override;
    SteadyTime steadyNow() const override;
    QCoro::Task<> sleep(std::chrono::nanoseconds duration, CancelToken token) override;

    void advance(std::chrono::nanoseconds by);
    // Moves wall time only (a day rollover, a clock change); steady time stays.
    void setNow(const QDateTime &wall);
    int sleeperCount() const;

private:
    mutable std::mutex m_mutex;
    QDateTime m_wall;
    SteadyTime m_steady;
    // Resolved true when the deadline is reached, false when cancelled.
    std::multimap<SteadyTime, Completion<bool>> m_sleepers;
};

} // namespace quil
