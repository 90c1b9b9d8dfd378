#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quil::bench {

// Sleeps in the event loop between events (a spinning loop would be charged
// to the main thread and to the figure measured); the tick only lets the
// deadline be seen.
inline bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(100);
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace quil::bench
