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
    // "Show in Dock": the application shows in the task bar and the window
    // switcher; stored off, it runs from the tray icon alone.
    static inline const SettingKey<bool> showDockIcon{"prefShowDockIcon", true, &SettingRule::boolean};
    // Whether the windows show in the task bar: only with the menus and the
    // tray icon shown may they leave it, or nothing would lead back to them.
    static bool showsInTaskbar(const UserDefaults &defaults)
    {
        return !showMenuBar.read(defaults) || showDockIcon.read(defaults);
    }
};

} // namespace quil
