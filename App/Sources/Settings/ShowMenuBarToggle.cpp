/*
 * Ties one checkbox to a stored setting through SettingsBinding, so the class needs no state or
 * slots of its own.
 */
#include "Settings/ShowMenuBarToggle.h"
#include "Common/GeneralSettings.h"

#include <QuilPlatform/SettingsBinding.h>

namespace quil {

ShowMenuBarToggle::ShowMenuBarToggle(UserDefaults &defaults, QWidget *parent)
    : QCheckBox(QStringLiteral("Show MenuBar"), parent)
{
    setObjectName(QStringLiteral("showMenuBarToggle"));
    SettingsBinding::bind(this, defaults, GeneralSettings::showMenuBar);
}

} // namespace quil
