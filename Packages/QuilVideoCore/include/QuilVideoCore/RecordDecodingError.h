#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// Why a ticket or a station message could not be read.
class RecordDecodingError : public std::exception {
public:
    enum class Kind {
        NotAnObject,   // not JSON, or not a JSON object
        MissingKey,    // a required key is absent (payload: the key)
        WrongType,     // a key holds the wrong JSON type (payload: the key)
        InvalidValue,  // a key's value is not one the record allows (payload: the key)
    };

    RecordDecodingError(Kind kind, QString key = {});

    Kind kind() const noexcept { return m_kind; }
    const QString &key() const noexcept { return m_key; }

    // "missingKey("overwrite")"
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    Kind m_kind;
    QString m_key;
    std::string m_text;
};

} // namespace quil
