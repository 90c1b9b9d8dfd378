/*
 * Pumps an XML reader to its end, handing start tags, text and end tags to three callbacks in
 * document order, and turns a parse failure into one line of text with its position.
 */
#include "TemplateXml.h"

namespace quil {

std::optional<QString> readXml(QXmlStreamReader &reader, const TemplateXmlEvents &events)
{
    // With namespaces off, a prefix needs no declaration and stays part of the tag name.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            events.start(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                events.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            events.end(reader.qualifiedName().toString());
            break;
        default:
            break;
        }
    }
    // Events ahead of the error have already been delivered by now.
    if (reader.hasError()) {
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    }
    return std::nullopt;
}

QString trimmedText(const QString &text)
{
    return text.trimmed();
}

} // namespace quil
