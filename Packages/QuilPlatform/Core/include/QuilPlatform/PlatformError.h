#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// A failure reported by the operating system or a library, kept with its domain
// word ("POSIX", "FFmpeg", "D-Bus", ...), its code and its description.
class PlatformError : public std::exception {
public:
    PlatformError(QString domain, long long code, QString description);

    // From errno, with what was being done ("open /path").
    static PlatformError fromErrno(int error, const QString &action);

    const QString &domain() const noexcept { return m_domain; }
    long long code() const noexcept { return m_code; }
    const QString &description() const noexcept { return m_description; }

    // "PlatformError(POSIX, 2, "open /x: No such file or directory")"
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_domain;
    long long m_code;
    QString m_description;
    std::string m_text;
};

} // namespace quil
