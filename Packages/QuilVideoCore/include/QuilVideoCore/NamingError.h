#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// A name that cannot be used on disk: a customer ID or a day-folder name that
// would leave its folder, or a date pattern the formatter refuses.
class NamingError : public std::exception {
public:
    enum class Kind { UnsafeCustomerID, UnsafeFolderName, InvalidDateFormat };

    NamingError(Kind kind, QString value);

    Kind kind() const noexcept { return m_kind; }
    const QString &value() const noexcept { return m_value; }

    // "unsafeCustomerID("a/b")"
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Kind m_kind;
    QString m_value;
    std::string m_text;
};

} // namespace quil
