#pragma once

#include "Common/SettingRule.h"

#include <QuilPlatform/SettingKey.h>

namespace quil {

// The settings of the app folder browser's listings, shared by every listing
// and kept across launches.
struct FolderBrowserSettings {
    // "grid" shows thumbnails; any other text shows the list of rows.
    static inline const SettingKey<QString> viewMode{"prefBrowserViewMode", QStringLiteral("grid"), &SettingRule::text};
    // The grid's smallest cell side in points, stored as the slider leaves it.
    static inline const SettingKey<double> zoom{"prefBrowserZoom", 150.0, &SettingRule::number};
    static constexpr double kMinimumZoom = 80;
    static constexpr double kMaximumZoom = 300;
};

} // namespace quil
