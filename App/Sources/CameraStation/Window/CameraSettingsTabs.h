#pragma once

#include <QList>
#include <QString>
#include <QTabBar>

#include <optional>

namespace quil {

// The tab picker of the Camera Station's in-window settings: "Pref", "More
// Pref", "Uploads", "General" in that order. The owner decides what a tab
// shows and remembers the choice. Main thread.
class CameraSettingsTabs : public QTabBar {
    Q_OBJECT
public:
    // Stored by its raw value ("pref", "morePref", "uploads", "general").
    enum class SettingsTab { pref, morePref, uploads, general };

    static QList<SettingsTab> allTabs();
    static QString rawValue(SettingsTab tab);
    static QString title(SettingsTab tab);
    // The tab whose raw value is exactly `raw`.
    static std::optional<SettingsTab> tabFromRaw(const QString &raw);

    explicit CameraSettingsTabs(QWidget *parent = nullptr);

    SettingsTab selection() const;
    // Shows `tab` as chosen; emits nothing.
    void setSelection(SettingsTab tab);

Q_SIGNALS:
    // The operator picked another tab.
    void tabChosen(quil::CameraSettingsTabs::SettingsTab tab);
};

} // namespace quil
