#pragma once

namespace quil {

class UserDefaults;

// The application's own settings domain ("org.quil.QuilVideo"), with the
// command line's "-key value" pairs as its argument domain. Made on first use
// on the main thread and kept until exit; main thread only.
UserDefaults &standardUserDefaults();

} // namespace quil
