#include "QuilNetKit/InternetCheckResult.h"

namespace quil {

QString InternetCheckResult::rawValue(Verdict verdict)
{
    switch (verdict) {
    case Verdict::online: return QStringLiteral("online");
    case Verdict::captivePortal: return QStringLiteral("captivePortal");
    case Verdict::dnsFailure: return QStringLiteral("dnsFailure");
    case Verdict::noInternet: return QStringLiteral("noInternet");
    case Verdict::offline: return QStringLiteral("offline");
    }
    return {};
}

QString InternetCheckResult::title(Verdict verdict)
{
    switch (verdict) {
    case Verdict::online: return QStringLiteral("Online");
    case Verdict::captivePortal: return QStringLiteral("Sign-in required (captive portal)");
    case Verdict::dnsFailure: return QStringLiteral("DNS not working");
    case Verdict::noInternet: return QStringLiteral("Connected, but no internet");
    case Verdict::offline: return QStringLiteral("Offline");
    }
    return {};
}

QString InternetCheckResult::symbolName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::online: return QStringLiteral("checkmark.circle.fill");
    case Verdict::captivePortal: return QStringLiteral("hand.raised.circle.fill");
    case Verdict::dnsFailure: return QStringLiteral("questionmark.circle.fill");
    case Verdict::noInternet: return QStringLiteral("exclamationmark.triangle.fill");
    case Verdict::offline: return QStringLiteral("wifi.slash");
    }
    return {};
}

} // namespace quil
