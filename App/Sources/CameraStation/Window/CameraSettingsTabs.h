#pragma once

#include "Settings/SettingsTab.h"

#include <QuilUIKit/SettingsTabsToolbarItem.h>

#include <memory>
#include <optional>

namespace quil {

// The tab picker of the Camera Station's in-window settings: "Pref", "More
// Pref", "Uploads", "General" in that order. The owner decides what a tab
// shows and remembers the choice. Main thread.
class CameraSettingsTabs : public SettingsTabsToolbarItem {
    Q_OBJECT
public:
    // Stored by its raw value ("pref", "morePref", "uploads", "general").
    using SettingsTab = quil::SettingsTab;

    static QList<SettingsTab> allTabs() { return allSettingsTabs(); }
    static QString rawValue(SettingsTab tab) { return quil::rawValue(tab); }
    static QString title(SettingsTab tab) { return quil::title(tab); }
    // The tab whose raw value is exactly `raw`.
    static std::optional<SettingsTab> tabFromRaw(const QString &raw) { return settingsTabFromRaw(raw); }

    explicit CameraSettingsTabs(QWidget *parent = nullptr);

    SettingsTab selection() const { return *m_shown; }
    // Shows `tab` as chosen; emits nothing.
    void setSelection(SettingsTab tab);

Q_SIGNALS:
    // The operator picked a tab.
    void tabChosen(quil::SettingsTab tab);

private:
    CameraSettingsTabs(std::shared_ptr<SettingsTab> shown, QWidget *parent);

    // The tab shown as chosen until the owner says otherwise.
    std::shared_ptr<SettingsTab> m_shown;
};

} // namespace quil
