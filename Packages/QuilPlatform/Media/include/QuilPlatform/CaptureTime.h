#pragma once

#include <QtGlobal>

#include <compare>

namespace quil {

// A time as a count over a timescale (1001/30000 s is one frame at 29.97 fps),
// so frame durations stay exact. A timescale of 0 marks an invalid time.
struct CaptureTime {
    qint64 value = 0;
    qint32 timescale = 0;

    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }

    // Compares the times they stand for, not their fields (1/30 == 2/60).
    friend std::strong_ordering operator<=>(const CaptureTime &a, const CaptureTime &b)
    {
        const __int128 left = __int128(a.value) * b.timescale;
        const __int128 right = __int128(b.value) * a.timescale;
        return left <=> right;
    }
    friend bool operator==(const CaptureTime &a, const CaptureTime &b) { return (a <=> b) == 0; }
};

} // namespace quil
