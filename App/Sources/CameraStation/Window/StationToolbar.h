#pragma once

#include "CameraStation/Window/CameraSettingsTabs.h"

#include <QToolBar>

#include <functional>

class QLabel;
class QToolButton;

namespace quil {

class UploadStatusIcon;
class UserDefaults;

// The Camera Station window's tool bar: the small title ("Quil-Video", or
// "Settings" while the settings show), the settings tab picker while the
// settings show, and at the trailing end the upload icon, the network light
// while uploading runs ("prefRQ7UploadIsRunning") and either "Settings" or
// "Done" (Escape). It only reports what was pressed; the root view opens and
// closes the settings. Main thread; owned by the window it is added to.
class StationToolbar : public QToolBar {
    Q_OBJECT
public:
    using SettingsTab = CameraSettingsTabs::SettingsTab;

    struct Actions {
        std::function<void(bool shown)> setShowingSettings;
        std::function<void(SettingsTab tab)> chooseTab;
        std::function<void()> openUploads; // the upload icon's "Open Uploads Settings"
    };

    StationToolbar(int generation, UserDefaults &defaults, Actions actions, QWidget *parent = nullptr);

    // The number the root view gave this build of its tool bar.
    int generation() const { return m_generation; }

    void setSettingsShown(bool shown, SettingsTab tab);

    QLabel *titleLabel() const { return m_title; }
    CameraSettingsTabs *tabs() const { return m_tabs; }
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *doneButton() const { return m_done; }
    UploadStatusIcon *uploadIcon() const { return m_uploadIcon; }
    // The network light's item; shown while uploading runs.
    QAction *networkLightItem() const { return m_networkLightItem; }

private:
    int m_generation;
    Actions m_actions;
    QLabel *m_title;
    CameraSettingsTabs *m_tabs;
    QAction *m_tabsItem;
    QAction *m_placeholderItem;
    UploadStatusIcon *m_uploadIcon;
    QAction *m_networkLightItem;
    QToolButton *m_settings;
    QAction *m_settingsItem;
    QToolButton *m_done;
    QAction *m_doneItem;
};

} // namespace quil
