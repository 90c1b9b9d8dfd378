#pragma once

#include <QStringList>

namespace quil::test {

// Argument settings (never saved) that keep a launched application on this
// machine: the internet check's probes switched off and the upload account
// checked against a closed loopback port, not the factory server.
inline QStringList localOnlyAppArguments()
{
    return {QStringLiteral("-prefNetworkCheckCaptiveHost"), QString(),
            QStringLiteral("-prefNetworkCheckHTTPSHost"),   QString(),
            QStringLiteral("-prefNetworkCheckDirectIP"),    QString(),
            QStringLiteral("-prefNetworkCheckDNSHost"),     QString(),
            QStringLiteral("-prefRQ7UploadBaseURL"),        QStringLiteral("http://127.0.0.1:9/")};
}

} // namespace quil::test
