#pragma once

#include <QMainWindow>

#include <memory>

namespace quil {

class TrafficLightCloseX;
class UserDefaults;

// The separate Settings window ("Settings"). Its close X (in its own top row,
// beside the title) and the window manager's close both ask first: close
// Settings, quit, or quit and relaunch. Owned by the application; main thread.
class SettingsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    TrafficLightCloseX *closeX() const { return m_closeX.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<TrafficLightCloseX> m_closeX;
};

} // namespace quil
