/*
 * Collects the settings of one pipeline run and compares two such requests field by field. The
 * constructor brings loopCount and timeLapse into range; the other values are stored as given,
 * with no check.
 */
#include "QuilVideoPipelineKit/PipelineRequest.h"

#include <algorithm>

namespace quil {

namespace {

bool sameSize(const std::optional<QSizeF> &a, const std::optional<QSizeF> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // QSizeF's own == is fuzzy; two requests differ when any size differs at all.
    return !a || (a->width() == b->width() && a->height() == b->height());
}

} // namespace

PipelineRequest::PipelineRequest(QUrl inputURL, QUrl outputURL, std::optional<double> thumbnailTimestamp,
                                 std::optional<QUrl> introURL, std::optional<QUrl> outroURL,
                                 std::optional<QSizeF> outputSize, qint64 frameRate, qint64 compression,
                                 std::optional<QString> preset, std::optional<QUrl> overlayURL, bool overlayIsSquare,
                                 qint64 loopCount, double timeLapse)
    : inputURL(std::move(inputURL))
    , outputURL(std::move(outputURL))
    , thumbnailTimestamp(thumbnailTimestamp)
    , introURL(std::move(introURL))
    , outroURL(std::move(outroURL))
    , outputSize(outputSize)
    , frameRate(frameRate)
    , compression(compression)
    , preset(std::move(preset))
    , overlayURL(std::move(overlayURL))
    , overlayIsSquare(overlayIsSquare)
    , loopCount(std::clamp<qint64>(loopCount, 0, 99))
    // Written so that a NaN ends at the lower bound too.
    , timeLapse(!(timeLapse >= 0.01) ? 0.01 : std::min(timeLapse, 1.0))
{
}

bool operator==(const PipelineRequest &a, const PipelineRequest &b)
{
    // A new field must be added here too, or requests that differ only in it would count as equal.
    return a.inputURL == b.inputURL && a.outputURL == b.outputURL && a.thumbnailTimestamp == b.thumbnailTimestamp
        && a.introURL == b.introURL && a.outroURL == b.outroURL && sameSize(a.outputSize, b.outputSize)
        && a.frameRate == b.frameRate && a.compression == b.compression && a.preset == b.preset
        && a.overlayURL == b.overlayURL && a.overlayIsSquare == b.overlayIsSquare && a.loopCount == b.loopCount
        && a.timeLapse == b.timeLapse;
}

} // namespace quil
