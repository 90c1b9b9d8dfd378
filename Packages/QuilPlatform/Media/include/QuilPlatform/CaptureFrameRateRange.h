#pragma once

#include "QuilPlatform/MediaTime.h"

namespace quil {

// One supported frame-rate range of a camera format. The shortest frame
// duration belongs to the highest rate.
struct CaptureFrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    MediaTime minFrameDuration;
    MediaTime maxFrameDuration;

    bool operator==(const CaptureFrameRateRange &) const = default;
};

} // namespace quil
