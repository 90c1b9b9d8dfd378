/*
 * The constructor moves the output URL and the optional thumbnail URL and error into the result
 * unchecked.
 */
#include "QuilVideoPipelineKit/PipelineResult.h"

namespace quil {

PipelineResult::PipelineResult(QUrl outputURL, std::optional<QUrl> thumbnailURL, std::optional<QString> thumbnailError)
    : outputURL(std::move(outputURL)), thumbnailURL(std::move(thumbnailURL)), thumbnailError(std::move(thumbnailError))
{
}

} // namespace quil
