#pragma once

#include <exception>

namespace quil {

// An import was asked for while another one runs.
class RQ7ImportError : public std::exception {
public:
    enum class Kind { AlreadyImporting };

    explicit RQ7ImportError(Kind kind = Kind::AlreadyImporting) : m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }
    // The user-facing text: "Still adding files — wait or cancel".
    const char *what() const noexcept override;

    friend bool operator==(const RQ7ImportError &a, const RQ7ImportError &b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace quil
