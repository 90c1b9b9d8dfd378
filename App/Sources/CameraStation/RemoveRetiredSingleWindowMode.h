#pragma once

namespace quil {

class UserDefaults;

// Removes the retired key "prefSingleWindowMode" when it is stored; nothing
// else reads it. Logs nothing. Called once at start with the standard defaults.
void removeRetiredSingleWindowMode(UserDefaults &defaults);

} // namespace quil
