/*
 * Feeds the toolbar's tab picker from one tab value, shared between the picker's read and write
 * closures and this object. A pick writes it and emits tabChosen; setSelection writes it and only
 * redraws.
 */
#include "CameraStation/Window/CameraSettingsTabs.h"

namespace quil {

// The value is made before the base class, whose closures capture it.
CameraSettingsTabs::CameraSettingsTabs(QWidget *parent)
    : CameraSettingsTabs(std::make_shared<SettingsTab>(SettingsTab::pref), parent)
{
}

// The picker reads and writes the shown tab; the window that owns it stores the choice.
CameraSettingsTabs::CameraSettingsTabs(std::shared_ptr<SettingsTab> shown, QWidget *parent)
    : SettingsTabsToolbarItem(Selection<SettingsTab>{[shown] { return *shown; },
                                                     [this, shown](const SettingsTab &tab) {
                                                         *shown = tab;
                                                         Q_EMIT tabChosen(tab);
                                                     }},
                              titledSettingsTabs(), parent)
    , m_shown(std::move(shown))
{
    setObjectName(QStringLiteral("cameraSettingsTabs"));
}

void CameraSettingsTabs::setSelection(SettingsTab tab)
{
    *m_shown = tab;
    showSelection();
}

} // namespace quil
