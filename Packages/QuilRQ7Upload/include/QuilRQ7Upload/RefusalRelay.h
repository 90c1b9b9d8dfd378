#pragma once

#include <QString>

namespace quil {

// Tells which failed uploads mean the service refused the account or
// location. It reads the queue's typed failure (the HTTP status the service
// answered), never the text of a log line. Stateless; any thread.
struct RefusalRelay {
    static bool isRefusal(int httpStatus) { return httpStatus == 401 || httpStatus == 403; }
    // The status and the service's message, as they end a hold's reason:
    // "HTTP 401", "HTTP 403: unknown location".
    static QString codeText(int httpStatus, const QString &failureText);
};

} // namespace quil
