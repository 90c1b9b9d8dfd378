#pragma once

#include <QuilCaptureKit/CaptureApplied.h>

#include <optional>

namespace quil {

// Width over height of the live picture: the applied capture size, or 16:9
// while nothing with a positive height is applied. The record view, the mini
// layout and the window fitter all size the picture by it. Any thread.
double previewRatio(const std::optional<CaptureApplied> &applied);

inline constexpr double kDefaultPreviewRatio = 16.0 / 9.0;

} // namespace quil
