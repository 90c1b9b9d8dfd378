/*
 * Builds the error's text once, in the constructor, from the case name and the quoted value:
 * UnsafeFolderName with the value a/b reads unsafeFolderName("a/b").
 */
#include "QuilVideoCore/NamingError.h"

namespace quil {

namespace {

QString caseName(NamingError::Kind kind)
{
    switch (kind) {
    case NamingError::Kind::UnsafeCustomerID:
        return QStringLiteral("unsafeCustomerID");
    case NamingError::Kind::UnsafeFolderName:
        return QStringLiteral("unsafeFolderName");
    case NamingError::Kind::InvalidDateFormat:
        return QStringLiteral("invalidDateFormat");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace

NamingError::NamingError(Kind kind, QString value) : m_kind(kind), m_value(std::move(value))
{
    m_text = (caseName(m_kind) + QStringLiteral("(\"") + m_value + QStringLiteral("\")")).toStdString();
}

} // namespace quil
