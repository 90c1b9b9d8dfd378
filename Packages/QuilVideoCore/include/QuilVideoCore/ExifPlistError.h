#pragma once

#include <exception>

namespace quil {

// Why an info image could not be written.
class ExifPlistError : public std::exception {
public:
    enum class Kind { UnreadableImage, PlistSerializationFailed, WriteFailed };

    explicit ExifPlistError(Kind kind) : m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }
    friend bool operator==(const ExifPlistError &a, const ExifPlistError &b) { return a.m_kind == b.m_kind; }

    // "unreadableImage", "plistSerializationFailed" or "writeFailed".
    const char *what() const noexcept override;

private:
    Kind m_kind;
};

} // namespace quil
