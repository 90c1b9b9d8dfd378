/*
 * Describes an upload failure as text: an Http failure shows its status number, the other kinds
 * show the text they were given.
 */
#include "QuilRQ7Upload/RQ7UploadError.h"

namespace quil {

// m_what is filled by description(), which reads the other three members, so they must be declared
// before it in the class.
RQ7UploadError::RQ7UploadError(Kind kind, QString text, int status)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_status(status)
    , m_what(description().toStdString())
{
}

QString RQ7UploadError::description() const
{
    switch (m_kind) {
    case Kind::Io:
        return QStringLiteral("File error: ") + m_text;
    case Kind::Http:
        return QStringLiteral("HTTP ") + QString::number(m_status);
    case Kind::Server:
    case Kind::Transport:
        return m_text;
    }
    return m_text;
}

} // namespace quil
