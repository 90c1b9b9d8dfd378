/*
 * Converts network kinds to fixed text values and back through one table, so both directions
 * agree. A kind that is not in the table gives a null string.
 */
#include "QuilNetKit/PrimaryNetworkKind.h"

#include <array>
#include <utility>

namespace quil {

namespace {

constexpr std::array<std::pair<PrimaryNetworkKind, const char *>, 5> kRawValues{{
    {PrimaryNetworkKind::wifi, "wifi"},
    {PrimaryNetworkKind::cellular, "cellular"},
    {PrimaryNetworkKind::wiredEthernet, "wiredEthernet"},
    {PrimaryNetworkKind::other, "other"},
    {PrimaryNetworkKind::unavailable, "unavailable"},
}};

} // namespace

QString rawValue(PrimaryNetworkKind kind)
{
    for (const auto &[value, text] : kRawValues) {
        if (value == kind)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<PrimaryNetworkKind> primaryNetworkKindFromRawValue(const QString &text)
{
    for (const auto &[value, raw] : kRawValues) {
        // The match is exact, including case: "wifi" is found, "WiFi" gives no value.
        if (text == QLatin1String(raw))
            return value;
    }
    return std::nullopt;
}

} // namespace quil
