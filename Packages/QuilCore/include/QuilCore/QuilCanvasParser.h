#pragma once

#include "QuilCore/QuilCanvas.h"

#include <QByteArray>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quil {

// Reads a canvas XML file into a QuilCanvas. Lenient: elements it does not
// interpret become extras or are passed over; only malformed XML or a file
// that cannot be opened fails. External entities are never resolved.
// One reader per document (a second parse adds to the first); one thread.
class QuilCanvasParser {
public:
    class ParseError : public std::exception {
    public:
        enum class Kind { ParserFailed, CannotOpen };
        ParseError(Kind kind, std::optional<QString> cause = std::nullopt);
        Kind kind() const noexcept { return m_kind; }
        const std::optional<QString> &cause() const noexcept { return m_cause; }
        QString description() const; // "XML parse failed: ..." / "Could not open canvas XML"
        const char *what() const noexcept override { return m_text.c_str(); }

    private:
        Kind m_kind;
        std::optional<QString> m_cause;
        std::string m_text;
    };

    QuilCanvasParser();
    ~QuilCanvasParser();
    QuilCanvasParser(const QuilCanvasParser &) = delete;
    QuilCanvasParser &operator=(const QuilCanvasParser &) = delete;

    QuilCanvas parse(const QUrl &fileUrl); // throws ParseError
    // `sourceUrl` stands for the bytes: the canvas's id and its fallback name.
    QuilCanvas parse(const QByteArray &data, const QUrl &sourceUrl); // throws ParseError

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quil
