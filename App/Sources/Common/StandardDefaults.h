#pragma once

#include <QString>

namespace quil {

class UserDefaults;

// The application's own settings domain (the original's standard user
// defaults), named by the application identifier. Made on first use, parented
// to the application object when one exists; lives on the main thread and is
// called from there only.
class StandardDefaults {
public:
    static constexpr auto kDomain = "org.quil.QuilVideo";

    static UserDefaults &shared();
};

} // namespace quil
