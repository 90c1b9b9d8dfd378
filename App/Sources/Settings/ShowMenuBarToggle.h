#pragma once

#include <QCheckBox>

namespace quil {

class UserDefaults;

// The checkbox bound to GeneralSettings::showMenuBar: our menus and tray icon are shown.
class ShowMenuBarToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit ShowMenuBarToggle(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
