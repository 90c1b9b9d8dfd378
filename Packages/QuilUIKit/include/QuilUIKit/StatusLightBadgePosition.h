#pragma once

namespace quil {

// Where a status light draws its count.
enum class StatusLightBadgePosition { TopTrailing, BottomTrailing, Below, Hidden };

} // namespace quil
