#pragma once

#include "Settings/LegacyPrefsPlan.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace quil {

// The 2.x application's settings domain, read only; its preference file is
// "Library/Preferences/<domain>.plist" under the home folder, where a station
// moved over from the old computer keeps a copy of it.
inline constexpr const char *kLegacyPrefsDomain = "org.quil.Quil-Video";

// The 2.x preference file's place under the current home folder.
QString legacyPrefsFilePath();
// The 2.x application's stored settings, or nothing when the file is absent,
// unreadable, not a dictionary or empty.
std::optional<QVariantMap> readLegacyPrefsDomain();

// A prepared import of 2.x settings: where they came from, what was read and
// the verdict on every key. A value: the review shows it and the import
// writes exactly this plan, even if the source changed meanwhile.
struct LegacyImportRequest {
    static constexpr auto kThisMacSource = "Quil-Video settings on this computer";

    QUuid id;
    QString source;
    LegacyPrefsPlan plan;
    QVariantMap raw;
    std::optional<QDateTime> sourceModifiedAt;

    // Nothing when this computer holds no 2.x settings.
    static std::optional<LegacyImportRequest> fromThisMac();
    // A request for the 2.x settings `raw` read from `source`.
    static LegacyImportRequest make(QString source, QVariantMap raw, std::optional<QDateTime> sourceModifiedAt);
};

} // namespace quil
