#pragma once

#include <QStringView>

#include <cstddef>
#include <source_location>

namespace quil {

// The format of a log call whose arguments are formatted later, with the
// caller's position. Only a string literal converts to it, so the text lives
// as long as the program and may be read on any thread at any time.
class LogFormat {
public:
    template<std::size_t N>
    consteval LogFormat(const char16_t (&text)[N], std::source_location where = std::source_location::current())
        : m_text(text, qsizetype(N - 1)), m_file(where.file_name()), m_line(int(where.line()))
    {
    }

    QStringView text() const noexcept { return m_text; }
    const char *file() const noexcept { return m_file; }
    int line() const noexcept { return m_line; }

private:
    QStringView m_text;
    const char *m_file;
    int m_line;
};

} // namespace quil
