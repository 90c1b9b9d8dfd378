#pragma once

namespace quil {

// The application's light or dark look, or the desktop's own. Needs the
// QApplication; main thread.
class ApplicationAppearance {
public:
    enum class Scheme { system, light, dark };
    static void apply(Scheme scheme);
};

} // namespace quil
