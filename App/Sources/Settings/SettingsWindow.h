#pragma once

#include <QMainWindow>

namespace quil {

class UserDefaults;

// The separate Settings window ("Settings"). Its close button asks first:
// close Settings, quit, or quit and relaunch. Owned by the application; main thread.
class SettingsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(UserDefaults &defaults, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace quil
