#pragma once

#include <QList>
#include <QString>

#include <QuilPlatform/MediaTime.h>

namespace quil {

// Frame-rate texts and durations. Pure functions; any thread.
class FrameRates {
public:
    FrameRates() = delete;

    // "30" when within 0.01 of a whole number, else two decimals ("29.97").
    static QString label(double rate);
    // One frame at `rate`, exact for the 1000/1001 rates (1001/30000 for 29.97).
    static MediaTime frameDuration(double rate);
    // The rates the camera settings offer: 23.976, 25, 29.97, 30, 50, 59.94, 60.
    static const QList<double> &common();
    static constexpr double defaultRate = 29.97;
};

} // namespace quil
