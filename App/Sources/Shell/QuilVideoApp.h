#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QSystemTrayIcon;
class QMenu;

namespace quil {

class AboutPanel;
class MacAppDelegate;
class MenuBarExtraWindow;
class SettingsWindow;
class StationWindow;
class UserDefaults;

// The application: sets up logging and the process-wide handlers, builds the
// station window, the Settings window and the tray icon with their commands,
// and hands launch, quit and reopen to the delegate. One per process, made in
// main() after the QApplication; main thread.
class QuilVideoApp : public QObject {
    Q_OBJECT
public:
    QuilVideoApp();
    ~QuilVideoApp() override;

    // Builds the scenes, runs the launch sequence and the event loop; answers the exit code.
    int run();

    StationWindow *stationWindow() const;
    // The tray icon's panel; null until the scenes are built.
    MenuBarExtraWindow *trayPanel() const;
    // The About box, while it is open.
    AboutPanel *aboutPanel() const;
    // The settings scene: opens or fronts the Settings window.
    void openSettingsWindow();
    // Shows or hides our menus and the tray icon, as GeneralSettings::showMenuBar
    // says, and puts the windows in the task bar or runs from the tray alone
    // (GeneralSettings::showsInTaskbar).
    void applyPresentationOptions();

    // The one-time set-up of the station window once it exists.
    static void configureMainWindow(QMainWindow *window, UserDefaults &defaults);

    static constexpr qint64 kLogFileSize = 5'000'000;
    static constexpr qint64 kLogFiles = 5;

private:
    void buildScenes();
    void buildCommands();
    void addMenus(QMainWindow *window);
    void showAbout();

    UserDefaults &m_defaults;
    MacAppDelegate *m_delegate;
    QPointer<StationWindow> m_stationWindow;
    QPointer<SettingsWindow> m_settingsWindow;
    QPointer<AboutPanel> m_aboutPanel;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<MenuBarExtraWindow> m_trayPanel;
    QAction *m_settingsAction = nullptr;
    QAction *m_showStationAction = nullptr;
    QAction *m_videoStatusAction = nullptr;
    QAction *m_fullAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_openAction = nullptr;
};

} // namespace quil
