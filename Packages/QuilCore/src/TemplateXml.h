#pragma once

#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <optional>

namespace quil {

// Drives a QXmlStreamReader the way the photo system's readers expect: start
// tags with their attributes, character data (CDATA, comments and processing
// instructions contribute nothing) and end tags, matched by qualified name.
// External entities are never resolved and Qt's entity-expansion limit stays.
// Returns the reader's error text on malformed XML, none on success.
struct TemplateXmlEvents {
    std::function<void(const QString &name, const QXmlStreamAttributes &attributes)> start;
    std::function<void(QStringView text)> characters;
    std::function<void(const QString &name)> end;
};

std::optional<QString> readXml(QXmlStreamReader &reader, const TemplateXmlEvents &events);

// White space and line breaks trimmed from both ends.
QString trimmedText(const QString &text);

} // namespace quil
