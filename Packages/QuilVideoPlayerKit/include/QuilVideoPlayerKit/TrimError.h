#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// Why a trim export failed. Its text is the plain form hosts show after
// "Trim failed: ": invalidRange, or exportFailed("message").
class TrimError : public std::exception {
public:
    enum class Kind { ExportFailed, InvalidRange };

    static TrimError exportFailed(const QString &message);
    static TrimError invalidRange();

    Kind kind() const noexcept { return m_kind; }
    // Empty for invalidRange.
    const QString &message() const noexcept { return m_message; }
    QString text() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const TrimError &a, const TrimError &b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    TrimError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    std::string m_what;
};

} // namespace quil
