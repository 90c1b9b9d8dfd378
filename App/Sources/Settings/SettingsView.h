#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The content of the Settings window. Main thread.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
