#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace quil {

// Thins out the byte reports of one upload to one per 0.25 s, always passing
// the report that completes the body. Called from the transfer's own thread;
// report() is called outside the lock and must not assume any thread.
class RQ7ProgressDelegate {
public:
    using Report = std::function<void(qint64 sent, qint64 expected)>;
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kInterval{250};

    explicit RQ7ProgressDelegate(Report report); // report must be set

    void bytesSent(qint64 sent, qint64 expected, TimePoint now = std::chrono::steady_clock::now());
    // Whether to report now; a yes remembers `now` as the last report.
    bool shouldReport(qint64 sent, qint64 expected, TimePoint now);

private:
    Report m_report;
    std::mutex m_lock; // guards m_lastReport
    std::optional<TimePoint> m_lastReport;
};

} // namespace quil
