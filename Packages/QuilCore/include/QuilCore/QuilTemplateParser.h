#pragma once

#include "QuilCore/QuilTemplate.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace quil {

// Reads a print-template XML file into a QuilTemplate. Lenient: each known
// element is acted on wherever it stands, everything else is passed over, and
// an unreadable value falls back to its default; only a file that cannot be
// opened or malformed XML fails. External entities are never resolved.
//
// One parser serves one document: its layers accumulate, so a second parse on
// the same object adds to the first. Owned by one thread at a time.
class QuilTemplateParser {
public:
    class QuilParseError : public std::exception {
    public:
        enum class Kind { ParserFailed, CannotOpen };
        QuilParseError(Kind kind, std::optional<QString> cause = std::nullopt);
        Kind kind() const noexcept { return m_kind; }
        const std::optional<QString> &cause() const noexcept { return m_cause; }
        // "XML parse failed: <cause>" or "Could not open XML file".
        QString description() const;
        const char *what() const noexcept override { return m_text.c_str(); }

    private:
        Kind m_kind;
        std::optional<QString> m_cause;
        std::string m_text;
    };

    QuilTemplateParser();
    ~QuilTemplateParser();
    QuilTemplateParser(const QuilTemplateParser &) = delete;
    QuilTemplateParser &operator=(const QuilTemplateParser &) = delete;

    // Throws QuilParseError.
    QuilTemplate parse(const QString &path);

    // A fresh parser's reading of `path`; none for an empty path, a missing
    // file or any failure.
    static std::optional<QuilTemplate> templateAtPath(const QString &path);

    // The text forms of the file: "{w, h}", "{{x, y}, {w, h}}", "#RRGGBB[AA]".
    static std::optional<QSizeF> parseSize(const QString &text);
    static std::optional<QRectF> parseRect(const QString &text);
    static std::optional<QColor> parseColor(const QString &text);
    // One colour pair as a base-16 integer (optional sign).
    static std::optional<int> hexChannel(QStringView pair);
    // The number, integer and flag forms the reader and the serializer share.
    static std::optional<double> parseNumber(const QString &text);
    static std::optional<qint64> parseInteger(const QString &text);
    static bool parseFlag(const QString &text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quil
