#pragma once

namespace quil::metered {

// NetworkManager's "Metered" of the primary connection over the system bus
// (yes or guess-yes); false when no system bus or no NetworkManager answers.
bool primaryConnectionIsMetered();

} // namespace quil::metered
