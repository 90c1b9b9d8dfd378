/*
 * Exact time arithmetic on a value counted in units of 1/timescale second. Sums and comparisons
 * run in 128-bit integers, and a result that does not fit back into 64 bits becomes the default
 * MediaTime. That same value answers invalid operands and non-positive timescales, so a failure
 * carries through a chain of calculations instead of wrapping. Rounding happens only when a value
 * changes timescale or comes from floating-point seconds.
 */
#include "QuilPlatform/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace quil {

namespace {

using Wide = __int128;

constexpr Wide kMaxValue = std::numeric_limits<std::int64_t>::max();
constexpr Wide kMinValue = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxTimescale = std::numeric_limits<std::int32_t>::max();

// numerator / denominator rounded to nearest, halves away from zero; denominator > 0.
Wide divideRounded(Wide numerator, Wide denominator)
{
    const Wide half = denominator / 2;
    if (numerator >= 0)
        return (numerator + half) / denominator;
    // Negating first makes the truncating division round symmetrically: -3/2 becomes -((3 + 1) /
    // 2) = -2, just as 3/2 becomes 2.
    return -((-numerator + half) / denominator);
}

MediaTime make(Wide value, std::int32_t timescale)
{
    if (value > kMaxValue || value < kMinValue)
        return MediaTime();
    return MediaTime(std::int64_t(value), timescale);
}

// Both values in one timescale: the least common multiple when it fits, else the finer one.
std::int32_t commonTimescale(std::int32_t a, std::int32_t b)
{
    // Two positive 32-bit factors keep the multiple within 64 bits. With 24 and 30 it is 120, so
    // 1/24 + 1/30 is exactly 5/120 + 4/120.
    const std::int64_t multiple = std::lcm(std::int64_t(a), std::int64_t(b));
    if (multiple <= kMaxTimescale)
        return std::int32_t(multiple);
    // Past the 32-bit limit the sum is no longer exact: the operand with the coarser timescale
    // gets rounded.
    return std::max(a, b);
}

Wide valueIn(MediaTime time, std::int32_t timescale)
{
    if (time.timescale() == timescale)
        return time.value();
    return divideRounded(Wide(time.value()) * timescale, time.timescale());
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0)
        return MediaTime();
    const double value = std::round(seconds * double(timescale));
    // The bound lies just under 2^63, about 9.22e18, so the cast below is defined; a product that
    // overflowed to infinity fails here too.
    if (!(value < 9.2e18 && value > -9.2e18))
        return MediaTime();
    return MediaTime(std::int64_t(value), timescale);
}

double MediaTime::seconds() const
{
    if (!isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(m_value) / double(m_timescale);
}

MediaTime MediaTime::convertedTo(std::int32_t timescale) const
{
    if (!isValid() || timescale <= 0)
        return MediaTime();
    return make(valueIn(*this, timescale), timescale);
}

MediaTime operator+(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime();
    const std::int32_t timescale = commonTimescale(a.timescale(), b.timescale());
    return make(valueIn(a, timescale) + valueIn(b, timescale), timescale);
}

MediaTime operator-(MediaTime a, MediaTime b)
{
    return a + (-b);
}

MediaTime MediaTime::operator-() const
{
    // The smallest 64-bit value has no positive counterpart, so negating it, or subtracting it,
    // gives the default time.
    if (!isValid() || m_value == std::numeric_limits<std::int64_t>::min())
        return MediaTime();
    return MediaTime(-m_value, m_timescale);
}

std::strong_ordering operator<=>(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid()) {
        // Invalid times equal one another and sort after every valid one, which keeps the order
        // total.
        if (a.isValid() == b.isValid())
            return std::strong_ordering::equal;
        return a.isValid() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Cross-multiplying compares without rounding: 1/2 and 2/4 give 4 and 4, hence equal. A 64-bit
    // value times a 32-bit timescale needs at most 96 bits.
    const Wide left = Wide(a.value()) * b.timescale();
    const Wide right = Wide(b.value()) * a.timescale();
    return left < right ? std::strong_ordering::less
                        : (left > right ? std::strong_ordering::greater : std::strong_ordering::equal);
}

QString MediaTime::toString() const
{
    if (!isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("%1/%2").arg(m_value).arg(m_timescale);
}

} // namespace quil
