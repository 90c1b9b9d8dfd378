#pragma once

#include "Common/SettingRule.h"

#include <QuilPlatform/SettingKey.h>

namespace quil {

// The day-folder naming both stations read: each key once, with its default.
// The rules that clamp and check them for use are AppPrefs::dailyDateFormat
// and AppPrefs::workingDayCutoffMinutes; these plain readers serve the
// settings rows, which show what is stored.
struct DayFolderSettings {
    static inline const SettingKey<QString> dailyDateFormat{"prefDailyDateFormat", QStringLiteral("yyyyMMdd"),
                                                            &SettingRule::text};
    // Minutes after local midnight at which a working day starts.
    static inline const SettingKey<int> workingDayCutoffMinutes{"prefWorkingDayCutoffMinutes", 120, &SettingRule::integer};
};

} // namespace quil
