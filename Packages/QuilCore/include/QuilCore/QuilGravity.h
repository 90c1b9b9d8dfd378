#pragma once

#include <QString>

#include <optional>

namespace quil {

// How a template's artwork is fitted into its frame.
enum class QuilGravity { Fill = 0, ResizeAspect = 1, ResizeAspectFill = 2 };

// "resizeaspect" and "resizeaspectfill" in any case; anything else, and no text, is Fill.
QuilGravity quilGravity(const std::optional<QString> &text);

} // namespace quil
