#pragma once

#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

namespace quil {

// The queue's upload rate: bytes reported in the last three seconds divided by
// three, or by the age of the burst while it is younger (never by less than a
// quarter second). A plain value; the queue keeps one on the main thread.
class RQ7Throughput {
public:
    // Records newly sent bytes; a positive delta only.
    void add(const QDateTime &now, qint64 delta);
    // The rate now; with nothing in flight it resets and is 0.
    double rate(const QDateTime &now, bool anyInFlight);

private:
    QList<std::pair<QDateTime, qint64>> m_samples; // oldest first
    std::optional<QDateTime> m_burstStart;
};

} // namespace quil
