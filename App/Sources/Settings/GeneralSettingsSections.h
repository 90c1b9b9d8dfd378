#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The sections of the General settings page: the station this install runs
// as and whether it starts at login,
// the menu bar and tray icon, and where the log is kept.
class GeneralSettingsSections : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
