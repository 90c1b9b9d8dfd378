#pragma once

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QStackedLayout;

namespace quil {

class CameraStatus;
class MenuBarPanel;
class UserDefaults;

// The tray panel's content: which camera and microphone the Camera Station
// uses, at what size and rate against what the settings ask for, whether a
// take is recording; and Open QuilVideo, Settings… and Quit. Reads `camera`
// and the capture settings in `defaults`; owned by the tray panel window;
// main thread.
class AppMenuBarContent : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openWindow;         // builds the station window when there is none
        std::function<void()> openSettingsWindow; // opens or fronts the Settings window
        std::function<void()> dismiss;            // takes the panel down
        std::function<void()> quit;               // the one quit path, with its confirmation
    };

    static constexpr int kWidth = 340;

    AppMenuBarContent(CameraStatus &camera, UserDefaults &defaults, Actions actions, QWidget *parent = nullptr);

    MenuBarPanel *panel() const { return m_panel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void panelAppeared();
    void refresh();

    CameraStatus &m_camera;
    UserDefaults &m_defaults;
    Actions m_actions;
    MenuBarPanel *m_panel;
    QStackedLayout *m_forms;
    QWidget *m_rows;
    QGridLayout *m_grid;
};

} // namespace quil
