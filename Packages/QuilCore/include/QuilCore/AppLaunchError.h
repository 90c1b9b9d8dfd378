#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// A helper application that could not be found.
class AppLaunchError : public std::exception {
public:
    enum class Kind { NotInstalled };

    AppLaunchError(Kind kind, QString bundleIdentifier);

    Kind kind() const noexcept { return m_kind; }
    const QString &bundleIdentifier() const noexcept { return m_bundleIdentifier; }
    // "CanonApp is not installed (no application found for "com.example.CanonApp")"
    QString description() const;
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Kind m_kind;
    QString m_bundleIdentifier;
    std::string m_text;
};

} // namespace quil
