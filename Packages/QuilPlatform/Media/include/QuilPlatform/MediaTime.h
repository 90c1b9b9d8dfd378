#pragma once

#include <QString>

#include <compare>
#include <cstdint>

namespace quil {

// A point or length on a movie's timeline as an exact fraction: value /
// timescale seconds, so frame and sample times add up without rounding.
// A default-constructed time is invalid; arithmetic with an invalid time
// gives an invalid time, and an invalid time sorts after every valid one.
// A plain value: copy it freely between threads.
class MediaTime {
public:
    constexpr MediaTime() = default;
    // Invalid when `timescale` is not positive.
    constexpr MediaTime(std::int64_t value, std::int32_t timescale)
        : m_value(value), m_timescale(timescale > 0 ? timescale : 0)
    {
    }

    static constexpr MediaTime zero() { return MediaTime(0, 1); }
    // The nearest time in `timescale` to `seconds` (halves away from zero);
    // invalid for a number that is not finite or does not fit.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale);

    constexpr bool isValid() const { return m_timescale > 0; }
    constexpr std::int64_t value() const { return m_value; }
    constexpr std::int32_t timescale() const { return m_timescale; }
    // NaN when invalid.
    double seconds() const;
    // The nearest time in `timescale` (halves away from zero).
    MediaTime convertedTo(std::int32_t timescale) const;

    // Exact when the common timescale fits; otherwise in the finer timescale,
    // rounded.
    friend MediaTime operator+(MediaTime a, MediaTime b);
    friend MediaTime operator-(MediaTime a, MediaTime b);
    MediaTime operator-() const;
    MediaTime &operator+=(MediaTime other) { return *this = *this + other; }
    MediaTime &operator-=(MediaTime other) { return *this = *this - other; }

    // By value: 1/2 equals 2/4.
    friend std::strong_ordering operator<=>(MediaTime a, MediaTime b);
    friend bool operator==(MediaTime a, MediaTime b) { return (a <=> b) == 0; }

    // "1001/30000", or "invalid"; for messages and test output.
    QString toString() const;

private:
    std::int64_t m_value = 0;
    std::int32_t m_timescale = 0;
};

} // namespace quil
