#pragma once

#include "Common/AppMode.h"
#include "Common/SettingRule.h"

#include <QuilPlatform/SettingKey.h>

namespace quil {

// The application's general settings catalogue: each key once, with its
// default and its reading rule, shared by the shell, the stations and the
// settings forms.
struct GeneralSettings {
    // The factory value of the startup mode: no station chosen yet.
    static constexpr int kNoStation = 5;
    // The station this install runs as (an AppMode); any other stored number
    // reads as kNoStation, which opens the mode picker.
    static inline const SettingKey<int> startupMode{"prefStartupMode", kNoStation,
                                                    &SettingRule::choiceNumber<&appModeFromRaw>};
    // Our menus and the tray icon are shown.
    static inline const SettingKey<bool> showMenuBar{"prefDoShowMenuBar", false, &SettingRule::boolean};
};

} // namespace quil
