/*
 * Builds the error's text once, in the constructor, so that a failed read of a ticket names the
 * key at fault: MissingKey for seq reads missingKey("seq").
 */
#include "QuilVideoCore/RecordDecodingError.h"

namespace quil {

namespace {

QString caseName(RecordDecodingError::Kind kind)
{
    switch (kind) {
    case RecordDecodingError::Kind::NotAnObject:
        return QStringLiteral("notAnObject");
    case RecordDecodingError::Kind::MissingKey:
        return QStringLiteral("missingKey");
    case RecordDecodingError::Kind::WrongType:
        return QStringLiteral("wrongType");
    case RecordDecodingError::Kind::InvalidValue:
        return QStringLiteral("invalidValue");
    }
    return {};
}

} // namespace

RecordDecodingError::RecordDecodingError(Kind kind, QString key) : m_kind(kind), m_key(std::move(key))
{
    QString text = caseName(m_kind);
    // NotAnObject concerns the document as a whole, so its text carries no key.
    if (m_kind != Kind::NotAnObject)
        text += QStringLiteral("(\"") + m_key + QStringLiteral("\")");
    m_text = text.toStdString();
}

} // namespace quil
