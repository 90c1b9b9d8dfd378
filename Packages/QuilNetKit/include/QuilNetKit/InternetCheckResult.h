#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// The outcome of one internet check: the verdict and when it was reached. The
// probe that fills in its steps and interfaces joins later. A value.
struct InternetCheckResult {
    enum class Verdict { online, captivePortal, dnsFailure, noInternet, offline };

    Verdict verdict = Verdict::offline;
    QDateTime checkedAt;
    std::optional<QString> publicIP;
    std::optional<qint64> latencyMs;

    bool operator==(const InternetCheckResult &) const = default;

    // "online", "captivePortal", …
    static QString rawValue(Verdict verdict);
    // "Online", "Sign-in required (captive portal)", "DNS not working", …
    static QString title(Verdict verdict);
    static QString symbolName(Verdict verdict);
};

} // namespace quil
