/*
 * Passes byte counts to a callback no more often than the set interval, except that a count
 * reaching the expected total always goes through.
 */
#include "QuilRQ7Upload/RQ7ProgressDelegate.h"

#include <cassert>

namespace quil {

RQ7ProgressDelegate::RQ7ProgressDelegate(Report report)
    : m_report(std::move(report))
{
    assert(m_report);
}

bool RQ7ProgressDelegate::shouldReport(qint64 sent, qint64 expected, TimePoint now)
{
    std::lock_guard lock(m_lock);
    const bool final = expected > 0 && sent >= expected;
    if (!final && m_lastReport && now - *m_lastReport < kInterval)
        return false;
    m_lastReport = now;
    return true;
}

void RQ7ProgressDelegate::bytesSent(qint64 sent, qint64 expected, TimePoint now)
{
    // The lock is already released here, so the callback may call back into this object without
    // deadlock.
    if (shouldReport(sent, expected, now))
        m_report(sent, expected);
}

} // namespace quil
