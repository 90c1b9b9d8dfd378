#pragma once

namespace quil {

// The layout class of the Camera Station window, by its size.
enum class StationSizeClass { full, compact, mini };

} // namespace quil
