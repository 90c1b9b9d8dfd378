#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace quil {

// The 2.x application's settings domain, read only; kept beside ours.
inline constexpr const char *kLegacyPrefsDomain = "org.quil.Quil-Video";

// The 2.x application's stored settings, or nothing when the domain is absent or empty.
std::optional<QVariantMap> readLegacyPrefsDomain();

// A prepared import of the 2.x settings on this computer: what was read and
// from where. Reviewing and applying it is the import sheet's work.
struct LegacyImportRequest {
    QUuid id;
    QString source;
    QVariantMap raw;
    std::optional<QDateTime> sourceModifiedAt;

    // Nothing when the 2.x settings are absent or empty.
    static std::optional<LegacyImportRequest> fromThisMac();
};

} // namespace quil
