#pragma once

#include <optional>

namespace quil {

// The station one install runs as, stored in "prefStartupMode"; any other
// stored number means no station was chosen yet (the mode picker).
enum class AppMode { cameraStation = 1, salesStation = 2 };

std::optional<AppMode> appModeFromRaw(int raw);

} // namespace quil
