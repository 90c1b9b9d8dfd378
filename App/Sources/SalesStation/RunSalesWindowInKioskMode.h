#pragma once

#include "Common/StandardDefaults.h"

namespace quil {

class UserDefaults;

// The one reading of "prefRunSalesWindowInKioskMode": the stored Boolean, and
// true when the key is missing or holds anything else. Read afresh at every
// call; main thread (the standard defaults live there).
bool runSalesWindowInKioskMode(const UserDefaults &defaults = StandardDefaults::shared());

} // namespace quil
