#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quil {

// A tab of a tabbed settings window, in picker order; stored by its raw value
// ("pref", "morePref", "uploads", "general"). Each window decides what a tab
// shows.
enum class SettingsTab { pref, morePref, uploads, general };

QList<SettingsTab> allSettingsTabs();
QString rawValue(SettingsTab tab);
// The picker's segment title: "Pref", "More Pref", "Uploads", "General".
QString title(SettingsTab tab);
// The tab whose raw value is exactly `raw`.
std::optional<SettingsTab> settingsTabFromRaw(const QString &raw);
// Every tab with its title, in picker order: the tabs of a tab picker.
QList<std::pair<QString, SettingsTab>> titledSettingsTabs();

} // namespace quil
