/*
 * Turns verdicts and interface kinds into display texts and raw strings, and reads the raw strings
 * back. Two constant tables hold one row per value. The getters go through the overloaded row(),
 * which searches by value, while the two FromRawValue functions search the same tables by string.
 * summary() joins a verdict's text with the primary interface and, when online, the latency.
 */
#include "QuilNetKit/InternetCheckResult.h"

#include <array>
#include <utility>

namespace quil {

namespace {

using Verdict = InternetCheckResult::Verdict;
using Kind = InternetCheckResult::InterfaceKind;

struct VerdictRow {
    Verdict verdict;
    const char *raw;
    const char *title;
    const char *symbol;
};

// The last row doubles as the fallback of row(), so offline has to stay at the end. The raw column
// is also what verdictFromRawValue matches: after a change there, strings written earlier no
// longer read back.
constexpr std::array<VerdictRow, 5> kVerdicts{{
    {Verdict::online, "online", "Online", "checkmark.circle.fill"},
    {Verdict::captivePortal, "captivePortal", "Sign-in required (captive portal)", "hand.raised.circle.fill"},
    {Verdict::dnsFailure, "dnsFailure", "DNS not working", "questionmark.circle.fill"},
    {Verdict::noInternet, "noInternet", "Connected, but no internet", "exclamationmark.triangle.fill"},
    {Verdict::offline, "offline", "Offline", "wifi.slash"},
}};

struct KindRow {
    Kind kind;
    const char *raw;
    const char *label;
};

constexpr std::array<KindRow, 5> kKinds{{
    {Kind::wifi, "wifi", "Wi-Fi"},
    {Kind::wiredEthernet, "wiredEthernet", "Ethernet"},
    {Kind::cellular, "cellular", "Cellular"},
    {Kind::loopback, "loopback", "Loopback"},
    {Kind::other, "other", "Other"},
}};

const VerdictRow &row(Verdict verdict)
{
    for (const VerdictRow &row : kVerdicts) {
        if (row.verdict == verdict)
            return row;
    }
    return kVerdicts.back();
}

// A kind without a row gets the last one, other, so that row must stay last too.
const KindRow &row(Kind kind)
{
    for (const KindRow &row : kKinds) {
        if (row.kind == kind)
            return row;
    }
    return kKinds.back();
}

} // namespace

QString InternetCheckResult::summary() const
{
    if (verdict == Verdict::offline)
        return QStringLiteral("Offline");
    // Only this verdict carries the latency: Wi-Fi at 23 ms gives "Online via Wi-Fi · 23 ms". A
    // missing interface or latency is left out together with its separator.
    if (verdict == Verdict::online) {
        QString text = QStringLiteral("Online");
        if (primary)
            text += QStringLiteral(" via ") + label(primary->kind);
        if (latencyMs)
            text += QStringLiteral(" \u00B7 ") + QString::number(*latencyMs) + QStringLiteral(" ms");
        return text;
    }
    QString text = title(verdict);
    if (primary)
        text += QStringLiteral(" \u2014 ") + label(primary->kind);
    return text;
}

QString InternetCheckResult::rawValue(Verdict verdict)
{
    return QString::fromLatin1(row(verdict).raw);
}

// The match is exact and case-sensitive: "Online" yields nullopt, not the offline fallback row()
// would give.
std::optional<InternetCheckResult::Verdict> InternetCheckResult::verdictFromRawValue(const QString &text)
{
    for (const VerdictRow &row : kVerdicts) {
        if (text == QLatin1String(row.raw))
            return row.verdict;
    }
    return std::nullopt;
}

QString InternetCheckResult::title(Verdict verdict)
{
    return QString::fromUtf8(row(verdict).title);
}

QString InternetCheckResult::symbolName(Verdict verdict)
{
    return QString::fromLatin1(row(verdict).symbol);
}

QString InternetCheckResult::rawValue(InterfaceKind kind)
{
    return QString::fromLatin1(row(kind).raw);
}

std::optional<InternetCheckResult::InterfaceKind> InternetCheckResult::interfaceKindFromRawValue(const QString &text)
{
    for (const KindRow &row : kKinds) {
        if (text == QLatin1String(row.raw))
            return row.kind;
    }
    return std::nullopt;
}

QString InternetCheckResult::label(InterfaceKind kind)
{
    return QString::fromLatin1(row(kind).label);
}

} // namespace quil
