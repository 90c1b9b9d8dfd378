#pragma once

#include <QString>

#include <optional>

namespace quil {

// The kind of the machine's current primary network path. A value.
enum class PrimaryNetworkKind { wifi, cellular, wiredEthernet, other, unavailable };

// "wifi", "cellular", "wiredEthernet", "other", "unavailable".
QString rawValue(PrimaryNetworkKind kind);
// None for any other text.
std::optional<PrimaryNetworkKind> primaryNetworkKindFromRawValue(const QString &text);

} // namespace quil
