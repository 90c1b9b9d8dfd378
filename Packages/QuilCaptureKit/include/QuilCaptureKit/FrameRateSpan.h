#pragma once

#include <QHashFunctions>

namespace quil {

// One supported frame-rate range of a camera format, in frames per second.
struct FrameRateSpan {
    double min = 0;
    double max = 0;

    bool operator==(const FrameRateSpan &) const = default;
};

inline size_t qHash(const FrameRateSpan &span, size_t seed = 0)
{
    return qHashMulti(seed, span.min, span.max);
}

} // namespace quil
