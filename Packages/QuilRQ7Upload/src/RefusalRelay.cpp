#include "QuilRQ7Upload/RefusalRelay.h"

namespace quil {

QString RefusalRelay::codeText(int httpStatus, const QString &failureText)
{
    // The queue's failure text of a refusal begins with "HTTP 401", followed
    // by ": " and the service's message when it gave one.
    const qsizetype at = failureText.indexOf(QStringLiteral("HTTP 40"));
    if (at >= 0)
        return failureText.mid(at);
    return QStringLiteral("HTTP ") + QString::number(httpStatus);
}

} // namespace quil
