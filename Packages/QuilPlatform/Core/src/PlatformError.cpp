/*
 * Builds an error's text once, on construction, from domain, code and description, and turns errno
 * values into such errors by putting the system's message after the action that failed.
 */
#include "QuilPlatform/PlatformError.h"

#include <cstring>

namespace quil {

PlatformError::PlatformError(QString domain, long long code, QString description)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description))
{
    m_text = QStringLiteral("PlatformError(%1, %2, \"%3\")").arg(m_domain).arg(m_code).arg(m_description).toStdString();
}

PlatformError PlatformError::fromErrno(int error, const QString &action)
{
    return PlatformError(QStringLiteral("POSIX"), error,
                         action + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace quil
