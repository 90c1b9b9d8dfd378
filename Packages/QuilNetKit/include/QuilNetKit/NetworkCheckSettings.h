#pragma once

#include "QuilNetKit/InternetProbe.h"

#include <QString>

namespace quil {

class UserDefaults;

// The settings keys of the internet check (its probe targets, time-out and
// per-interface checks), each with the probe's own default, so that a site
// can point the check at its own servers. One catalogue for every reader.
class NetworkCheckSettings {
public:
    static inline const QString kTimeout = QStringLiteral("prefNetworkCheckTimeout");
    static inline const QString kCaptiveHost = QStringLiteral("prefNetworkCheckCaptiveHost");
    static inline const QString kCaptivePort = QStringLiteral("prefNetworkCheckCaptivePort");
    static inline const QString kCaptivePath = QStringLiteral("prefNetworkCheckCaptivePath");
    static inline const QString kCaptiveExpected = QStringLiteral("prefNetworkCheckCaptiveExpected");
    static inline const QString kHTTPSHost = QStringLiteral("prefNetworkCheckHTTPSHost");
    static inline const QString kHTTPSPort = QStringLiteral("prefNetworkCheckHTTPSPort");
    static inline const QString kHTTPSPath = QStringLiteral("prefNetworkCheckHTTPSPath");
    static inline const QString kHTTPSStatus = QStringLiteral("prefNetworkCheckHTTPSStatus");
    static inline const QString kDirectIP = QStringLiteral("prefNetworkCheckDirectIP");
    static inline const QString kDirectPort = QStringLiteral("prefNetworkCheckDirectPort");
    static inline const QString kDirectPath = QStringLiteral("prefNetworkCheckDirectPath");
    static inline const QString kDNSHost = QStringLiteral("prefNetworkCheckDNSHost");
    static inline const QString kTestEachInterface = QStringLiteral("prefNetworkCheckEachInterface");

    // The configuration the settings give; a missing or unusable value (a
    // port outside 1-65535, a time-out that is not a positive number up to an
    // hour, an empty path) keeps the default. A host (or address) key stored
    // as an empty text, in the file or on the command line, switches that
    // probe off: the one way to say "don't probe here".
    static InternetProbe::Configuration read(const UserDefaults &defaults);
};

} // namespace quil
