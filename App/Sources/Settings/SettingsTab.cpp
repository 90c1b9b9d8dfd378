/*
 * Lists the settings tabs and maps each to its stored raw value and its title; reading a stored
 * value back and building the titled list both work from allSettingsTabs.
 */
#include "Settings/SettingsTab.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

// A tab left out here is neither offered by titledSettingsTabs nor a candidate in
// settingsTabFromRaw, even when both switches name it.
QList<SettingsTab> allSettingsTabs()
{
    return {SettingsTab::pref, SettingsTab::morePref, SettingsTab::uploads, SettingsTab::general};
}

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::pref:
        return QStringLiteral("pref");
    case SettingsTab::morePref:
        return QStringLiteral("morePref");
    case SettingsTab::uploads:
        return QStringLiteral("uploads");
    case SettingsTab::general:
        return QStringLiteral("general");
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return {};
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::pref:
        return QStringLiteral("Pref");
    case SettingsTab::morePref:
        return QStringLiteral("More Pref");
    case SettingsTab::uploads:
        return QStringLiteral("Uploads");
    case SettingsTab::general:
        return QStringLiteral("General");
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRaw(const QString &raw)
{
    return choiceFromRawValue(allSettingsTabs(), raw);
}

QList<std::pair<QString, SettingsTab>> titledSettingsTabs()
{
    QList<std::pair<QString, SettingsTab>> tabs;
    for (SettingsTab tab : allSettingsTabs())
        tabs.append({title(tab), tab});
    return tabs;
}

} // namespace quil
