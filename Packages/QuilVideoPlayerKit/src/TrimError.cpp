/*
 * Describes a failed trim by its kind and, for export failures, a message, and renders both as one
 * line of text.
 */
#include "QuilVideoPlayerKit/TrimError.h"

namespace quil {

// text() reads the kind and the message, so the class must declare both before m_what, as members
// are initialized in declaration order.
TrimError::TrimError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(text().toStdString())
{
}

TrimError TrimError::exportFailed(const QString &message)
{
    return TrimError(Kind::ExportFailed, message);
}

TrimError TrimError::invalidRange()
{
    return TrimError(Kind::InvalidRange, QString());
}

QString TrimError::text() const
{
    switch (m_kind) {
    case Kind::InvalidRange:
        return QStringLiteral("invalidRange");
    case Kind::ExportFailed:
        break;
    }
    return QStringLiteral("exportFailed(\"%1\")").arg(m_message);
}

} // namespace quil
