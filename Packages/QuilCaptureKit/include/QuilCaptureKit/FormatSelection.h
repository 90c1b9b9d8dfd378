#pragma once

#include <QList>

#include <optional>
#include <utility>

#include "QuilCaptureKit/CaptureFormatInfo.h"
#include "QuilCaptureKit/CaptureSize.h"
#include "QuilCaptureKit/FrameRateSpan.h"

namespace quil {

// The one rule that picks a camera format for a wanted size and rate:
// uncompressed before compressed, then the rate held, else the nearest.
// Pure functions; any thread.
class FormatSelection {
public:
    FormatSelection() = delete;

    // The rate the spans can deliver closest to `rate`; absent for no spans.
    static std::optional<double> nearestRate(double rate, const QList<FrameRateSpan> &spans);
    // The format and the rate to run it at; absent when nothing fits.
    static std::optional<std::pair<CaptureFormatInfo, double>> choose(const QList<CaptureFormatInfo> &formats,
        std::optional<CaptureSize> size, std::optional<double> rate);
};

} // namespace quil
