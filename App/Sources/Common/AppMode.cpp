/*
 * Maps a stored 1 or 2 to its mode and answers nothing for every other number.
 */
#include "Common/AppMode.h"

namespace quil {

std::optional<AppMode> appModeFromRaw(int raw)
{
    switch (raw) {
    case int(AppMode::cameraStation):
        return AppMode::cameraStation;
    case int(AppMode::salesStation):
        return AppMode::salesStation;
    default:
        return std::nullopt;
    }
}

} // namespace quil
