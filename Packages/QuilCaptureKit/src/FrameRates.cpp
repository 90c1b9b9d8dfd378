/*
 * Formats frame rates and converts them to exact frame durations, treating rates within 0.01 fps
 * of a known value as that value.
 */
#include "QuilCaptureKit/FrameRates.h"

#include <cmath>

namespace quil {

QString FrameRates::label(double rate)
{
    const double whole = std::round(rate); // halves away from zero
    if (std::abs(rate - whole) < 0.01)
        return QString::number(qint64(whole));
    // Two decimals, so 23.976 is shown as "23.98".
    return QString::asprintf("%.2f", rate);
}

MediaTime FrameRates::frameDuration(double rate)
{
    // The NTSC-style rates keep their exact 1000/1001 durations.
    for (const int base : {24, 30, 48, 60, 120}) {
        // 29.97 is within 0.01 of 30000/1001 and gives 1001/30000 s; 30 is 0.03 away and falls
        // through to 1000/30000 s.
        if (std::abs(rate - base * 1000.0 / 1001.0) < 0.01)
            return MediaTime{1001, qint32(base * 1000)};
    }
    return MediaTime{1000, qint32(std::round(rate * 1000.0))};
}

const QList<double> &FrameRates::common()
{
    static const QList<double> rates{23.976, 25, 29.97, 30, 50, 59.94, 60};
    return rates;
}

} // namespace quil
