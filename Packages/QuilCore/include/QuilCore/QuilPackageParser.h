#pragma once

#include "QuilCore/QuilPackage.h"

#include <QByteArray>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace quil {

// Reads a package XML file into a QuilPackage, its canvases from the nested
// output elements by the canvas rules. Lenient like QuilCanvasParser; one
// reader per document (a second parse adds to the first); one thread.
class QuilPackageParser {
public:
    class ParseError : public std::exception {
    public:
        enum class Kind { ParserFailed, CannotOpen };
        ParseError(Kind kind, std::optional<QString> cause = std::nullopt);
        Kind kind() const noexcept { return m_kind; }
        const std::optional<QString> &cause() const noexcept { return m_cause; }
        QString description() const; // "XML parse failed: ..." / "Could not open package XML"
        const char *what() const noexcept override { return m_text.c_str(); }

    private:
        Kind m_kind;
        std::optional<QString> m_cause;
        std::string m_text;
    };

    QuilPackageParser();
    ~QuilPackageParser();
    QuilPackageParser(const QuilPackageParser &) = delete;
    QuilPackageParser &operator=(const QuilPackageParser &) = delete;

    QuilPackage parse(const QUrl &fileUrl); // throws ParseError
    QuilPackage parse(const QByteArray &data, const QUrl &sourceUrl); // throws ParseError

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quil
