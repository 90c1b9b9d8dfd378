#pragma once

#include "CameraStation/Window/CameraSettingsTabs.h"

#include <QWidget>

class QScrollArea;

namespace quil {

class UserDefaults;

// The settings form that the Camera Station window shows in place of its
// record view: the sections of one tab, in small controls, scrolling. A new
// tab replaces the form. Main thread.
class CameraSettingsPane : public QWidget {
    Q_OBJECT
public:
    using SettingsTab = CameraSettingsTabs::SettingsTab;

    CameraSettingsPane(SettingsTab tab, UserDefaults &defaults, QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    // The form now shown.
    QWidget *form() const;

private:
    void buildForm();

    SettingsTab m_tab;
    UserDefaults &m_defaults;
    QScrollArea *m_scroll;
};

} // namespace quil
