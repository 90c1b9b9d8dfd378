/*
 * Picks the capture format and frame rate that best fit an optional size and an optional rate. The
 * size is a strict filter, while the rate may be moved to the nearest one offered. Candidates are
 * ordered with uncompressed formats first, and later comparisons replace a choice only when
 * strictly better, so that order settles ties.
 */
#include "QuilCaptureKit/FormatSelection.h"

#include <cmath>

namespace quil {

namespace {

// In fps: wide enough for rounded rates, yet narrow enough to keep 29.97 and 30 apart, which
// differ by 0.03.
constexpr double kTolerance = 0.01;

bool holds(const FrameRateSpan &span, double rate)
{
    return span.min - kTolerance <= rate && rate <= span.max + kTolerance;
}

} // namespace

std::optional<double> FormatSelection::nearestRate(double rate, const QList<FrameRateSpan> &spans)
{
    if (spans.isEmpty())
        return std::nullopt;
    for (const auto &span : spans) {
        // The asked rate comes back unchanged even when it is slightly outside the span: 30.005
        // against 5 to 30 stays 30.005.
        if (holds(span, rate))
            return rate;
    }
    std::optional<double> best;
    for (const auto &span : spans) {
        // Clamps the rate into the span, giving the point of that span closest to it.
        double offered = rate <= span.min ? span.min : rate;
        if (span.max < offered)
            offered = span.max;
        const double distance = std::abs(offered - rate);
        // At equal distance the lower rate wins: 25 against spans 10 to 20 and 30 to 40 gives 20.
        if (!best || distance < std::abs(*best - rate) || (distance == std::abs(*best - rate) && offered < *best))
            best = offered;
    }
    return best;
}

std::optional<std::pair<CaptureFormatInfo, double>> FormatSelection::choose(const QList<CaptureFormatInfo> &formats,
    std::optional<CaptureSize> size, std::optional<double> rate)
{
    // Uncompressed formats first, each group in device order.
    QList<CaptureFormatInfo> ordered;
    for (const bool compressed : {false, true}) {
        for (const auto &format : formats) {
            if (format.isCompressed() != compressed)
                continue;
            if (size && format.size != *size)
                continue;
            ordered.append(format);
        }
    }
    if (ordered.isEmpty())
        return std::nullopt;

    if (!rate) {
        const CaptureFormatInfo *best = &ordered.first();
        for (const auto &format : ordered) {
            // A compressed format wins only with a higher maximum; on a tie the earlier,
            // uncompressed one stays.
            if (format.maxFrameRate() > best->maxFrameRate())
                best = &format;
        }
        return std::pair{*best, best->maxFrameRate()};
    }

    for (const auto &format : ordered) {
        for (const auto &span : format.frameRates) {
            if (holds(span, *rate))
                return std::pair{format, *rate};
        }
    }

    // No span holds the rate, so the smallest shift wins across the formats. Formats without spans
    // are skipped, and if none has a span the result is empty.
    std::optional<std::pair<CaptureFormatInfo, double>> best;
    for (const auto &format : ordered) {
        const auto nearest = nearestRate(*rate, format.frameRates);
        if (!nearest)
            continue;
        if (!best || std::abs(*nearest - *rate) < std::abs(best->second - *rate))
            best = std::pair{format, *nearest};
    }
    return best;
}

} // namespace quil
