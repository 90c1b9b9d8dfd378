#pragma once

#include <QString>

namespace quil {

// The facts fixed when this binary was built: the project's version when CMake
// configured it, and the build number and commit taken from git at every build.
// Any thread.
class BuildStamp {
public:
    // "QuilVideo".
    static QString appName();
    // "org.quil.QuilVideo", the application's identifier (its bus name too).
    static QString bundleIdentifier();
    // The project's version, such as "3.0.0".
    static QString version();
    // The number of commits in the built history; "0" for a build outside git.
    static QString buildNumber();
    // The first 7 lower-case hex digits of the built commit; "unknown" for a
    // build outside git.
    static QString commitHash();
    // The C++ compiler's major, minor and patch digit run together ("1220" for
    // GCC 12.2.0), the form the version record decodes; empty when the compiler
    // is not GCC or its minor or patch has two digits.
    static QString compilerVersionCode();
    // "Qt " and the Qt version the binary was compiled against.
    static QString sdkName();
};

} // namespace quil
