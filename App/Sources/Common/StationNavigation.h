#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QScreen;
class QSystemTrayIcon;
class QWidget;

namespace quil {

// Knows which station root is on screen, whether the station window is hidden
// or compact, and which in-window settings page was last asked for, and holds
// the window operations that go with them. The station window is the first
// top-level widget whose objectName begins with "main"; the Settings window the
// first whose objectName contains "Settings". One instance (shared()), made on
// first use and kept for the whole run; main thread only.
class StationNavigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cameraStationShown READ cameraStationShown WRITE setCameraStationShown NOTIFY cameraStationShownChanged)
    Q_PROPERTY(bool salesStationShown READ salesStationShown WRITE setSalesStationShown NOTIFY salesStationShownChanged)
    Q_PROPERTY(bool stationWindowHidden READ stationWindowHidden NOTIFY stationWindowHiddenChanged)
    Q_PROPERTY(bool stationCompact READ stationCompact WRITE setStationCompact NOTIFY stationCompactChanged)
    Q_PROPERTY(int settingsRequest READ settingsRequest NOTIFY settingsRequestChanged)
    Q_PROPERTY(bool settingsRequestUploads READ settingsRequestUploads NOTIFY settingsRequestUploadsChanged)
public:
    // What the desktop offers to bring a hidden station window back. With
    // "prefDoShowMenuBar" off, the launcher, the tray icon and the menus are
    // not offered: the setting hides the icon and the menus of a station that
    // is not meant to be left for the desktop.
    struct WaysBack {
        bool menuBarShown = false;     // "prefDoShowMenuBar": our menus and tray icon are shown
        bool launcherEntry = false;    // launching us again brings the window forward
        bool trayIcon = false;         // our tray icon is on screen
        bool windowMenu = false;       // a visible window other than the station window carries the Window menu
        bool videoStatusPanel = false; // a visible Video Status panel
    };

    struct PreferredScreen {
        QScreen *screen = nullptr;
        QString reason;
    };

    static StationNavigation &shared();

    bool cameraStationShown() const { return m_cameraStationShown; }
    void setCameraStationShown(bool shown);
    bool salesStationShown() const { return m_salesStationShown; }
    void setSalesStationShown(bool shown);
    bool stationWindowHidden() const { return m_stationWindowHidden; }
    bool stationCompact() const { return m_stationCompact; }
    void setStationCompact(bool compact);
    int settingsRequest() const { return m_settingsRequest; }
    bool settingsRequestUploads() const { return m_settingsRequestUploads; }

    // settingsRequestUploads is written first, so a watcher of the counter reads the matching page.
    void requestSettings(bool uploads);

    // The windows the navigation acts on, registered by whoever makes them; a
    // window that goes away is forgotten by itself. Nothing is found by its
    // name or title.
    void setStationWindow(QWidget *window);
    void setSettingsWindow(QWidget *window);
    void addVideoStatusPanel(QWidget *panel);
    // The registered Video Status panels still there, shown or not.
    QList<QWidget *> videoStatusPanels() const;

    static QWidget *stationWindow();
    static QWidget *settingsWindow();
    static QWidget *videoStatusPanel(); // a visible registered Video Status panel

    // Brings the station window to the front; false when there is none.
    static bool showStationWindow();
    // Hides (never closes) the window; the station keeps running.
    static void hideStationWindow(QWidget *window);
    static void showHiddenStationWindow(const QString &reason);
    // The settings command: in-window settings for the Camera Station, else the
    // Settings window that `openSettingsWindow` opens or fronts.
    static void openSettings(const std::function<void()> &openSettingsWindow);
    void raiseSettingsWindow();
    static void closeSettingsWindowForCamera();
    static void closeSettingsAndStatusWindows();
    static PreferredScreen preferredScreen();

    // The shell's tray icon, asked directly whether it is on screen: it has no
    // parent (it must outlive no widget), so it cannot be found among objects.
    void setTrayIcon(QSystemTrayIcon *icon);

    // Whether launching QuilVideo again reaches this instance (it owns the
    // single-instance name on the session bus); set once at launch.
    void setLaunchAgainForwards(bool forwards) { m_launchAgainForwards = forwards; }

    // The desktop's ways back as they are now.
    static WaysBack currentWaysBack();
    // The ways back as one phrase; nothing when there is none.
    static std::optional<QString> waysBackText(const WaysBack &ways);
    static std::optional<QString> waysBackText(bool videoStatusPanel);
    static QScreen *screenWithLargestOverlap(const QList<QScreen *> &screens, const QRect &frame);
    // Index into `frames` by the same rule; nothing when none overlaps.
    static std::optional<qsizetype> largestOverlapIndex(const QList<QRect> &screenFrames, const QRect &frame);

Q_SIGNALS:
    void cameraStationShownChanged(bool shown);
    void salesStationShownChanged(bool shown);
    void stationWindowHiddenChanged(bool hidden);
    void stationCompactChanged(bool compact);
    void settingsRequestChanged(int request);
    void settingsRequestUploadsChanged(bool uploads);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StationNavigation() = default;
    void setStationWindowHidden(bool hidden);

    bool m_cameraStationShown = false;
    bool m_launchAgainForwards = false;
    bool m_salesStationShown = false;
    bool m_stationWindowHidden = false;
    bool m_stationCompact = false;
    int m_settingsRequest = 0;
    bool m_settingsRequestUploads = false;
    QPointer<QWidget> m_settingsCloseObserver; // the Settings window watched for its close
    QPointer<QWidget> m_stationWindow;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QList<QPointer<QWidget>> m_videoStatusPanels;
};

} // namespace quil
