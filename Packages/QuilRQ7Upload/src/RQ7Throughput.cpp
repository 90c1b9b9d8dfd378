/*
 * Estimates upload speed in bytes per second from the samples of the last three seconds. rate()
 * also discards older samples, and clears everything once nothing is in flight.
 */
#include "QuilRQ7Upload/RQ7Throughput.h"

namespace quil {

void RQ7Throughput::add(const QDateTime &now, qint64 delta)
{
    if (delta <= 0)
        return;
    if (m_samples.isEmpty())
        m_burstStart = now;
    m_samples.append({now, delta});
}

double RQ7Throughput::rate(const QDateTime &now, bool anyInFlight)
{
    if (!anyInFlight) {
        m_samples.clear();
        m_burstStart.reset();
        return 0.0;
    }
    while (!m_samples.isEmpty() && m_samples.first().first.msecsTo(now) > 3000)
        m_samples.removeFirst();
    qint64 sum = 0;
    for (const auto &sample : std::as_const(m_samples))
        sum += sample.second;
    const double age = m_burstStart ? double(m_burstStart->msecsTo(now)) / 1000.0 : 0.0;
    // The floor keeps a fresh burst from showing an absurd rate: 1000 bytes after 0.1 s are
    // divided by 0.25, giving 4000. After 2 s the divisor is 2, and it stops growing at 3, the
    // length of the window.
    const double divisor = age < 0.25 ? 0.25 : (age < 3.0 ? age : 3.0);
    return double(sum) / divisor;
}

} // namespace quil
