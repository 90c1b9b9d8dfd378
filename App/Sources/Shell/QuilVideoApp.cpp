#include "Shell/QuilVideoApp.h"

#include "CameraStation/CompactStation.h"
#include "CameraStation/RemoveRetiredSingleWindowMode.h"
#include "Common/KioskWindow.h"
#include "SalesStation/RunSalesWindowInKioskMode.h"
#include "Settings/SettingsImportSection.h"
#include "Settings/SettingsImportStore.h"
#include "Shell/FactoryResetRelaunch.h"
#include "Shell/SettingsWindow.h"
#include "CameraStation/Window/StationMenus.h"
#include "Shell/AboutPanel.h"
#include "Shell/AppMenuBarContent.h"
#include "Common/AppResources.h"
#include "Common/CameraStatus.h"
#include "Shell/CrashMarker.h"
#include "Shell/MacAppDelegate.h"
#include "Shell/MenuBarExtraWindow.h"
#include "Shell/MenuBarPanelOpenMonitor.h"
#include "Shell/QuitConfirmations.h"
#include "Shell/SettingsFileAlerts.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Shell/StationWindow.h"
#include "Common/CameraStationSettings.h"
#include "Common/GeneralSettings.h"

#include "Uploads/UploadsController.h"

#include <QuilLog/ConsoleLogSink.h>
#include <QuilLog/Log.h>
#include <QuilCore/AppVersionInfo.h>
#include <QuilCore/BuildStamp.h>
#include <QuilLog/RotatingFileLogSink.h>
#include <QuilNetKit/NetworkCheckSettings.h>
#include <QuilNetKit/NetworkStatus.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/TaskbarPresence.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quil {

namespace {


QString logsFolder()
{
    try {
        return Log::logsFolder(QStringLiteral("Quil"));
    } catch (const PlatformError &) {
        // The sink records why it cannot write there; console logging goes on.
        return StandardPaths::logs() + QStringLiteral("/Quil");
    }
}

// A Reveal or Open Folder that no file manager can carry out: say so, and where the folder is.
void showRevealFailure(const QString &folder)
{
    Log::shared().error("app", QStringLiteral("No file manager could show ") + folder);
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("No File Manager"),
                                QStringLiteral("No file manager could show this folder."), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("noFileManagerAlert"));
    box->setInformativeText(QStringLiteral("The folder is:\n") + folder +
                            QStringLiteral("\n\nInstall a file manager (for example: sudo apt install nautilus) or open "
                                           "the folder yourself."));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void configureLogging()
{
    Log &log = Log::shared();
    log.setMinimumLevel(LogLevel::Info);
    log.setSinks({std::make_shared<ConsoleLogSink>(),
                  std::make_shared<RotatingFileLogSink>(logsFolder(), std::nullopt, QuilVideoApp::kLogFileSize,
                                                        QuilVideoApp::kLogFiles)});
    Log::routeQtMessages();
}

} // namespace

QuilVideoApp::QuilVideoApp()
    : m_defaults(StandardDefaults::shared())
{
    AppVersionInfo::setCommitHashProvider([] { return BuildStamp::commitHash(); });
    configureLogging();
    Log::shared().info("app", QStringLiteral("═══  ") + AppVersionInfo::current().diagnosticLine());
    const QVariant lastImport = m_defaults.value(QStringLiteral("legacyV2LastImport"));
    if (lastImport.typeId() == QMetaType::QVariantMap) {
        if (const auto line = SettingsImportStore::lastImportLine(lastImport.toMap()))
            Log::shared().info("prefs", *line);
    }
    CrashMarker::install();
    // Before any view asks for an icon: a desktop that names no icon theme still shows ours.
    SystemImage::installFallbackTheme();
    Workspace::setRevealFailureHandler([](const QString &folder) { showRevealFailure(folder); });
    SettingsImportSection::setResetHandler([](UserDefaults &defaults, std::function<void(const QString &)> failed) {
        resetToFactoryAndRelaunch(defaults, std::move(failed));
    });
    // Our own icon on every window, the installed one first.
    const auto ownIcon = AppResources::path(QStringLiteral("org.quil.QuilVideo"), QStringLiteral("svg"), QStringLiteral("Desktop"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quil.QuilVideo"), ownIcon ? QIcon(*ownIcon) : QIcon()));
    new SettingsFileAlerts(m_defaults, this);
    removeRetiredSingleWindowMode(m_defaults);
    // The internet check's targets are settings, so a site can use its own servers.
    NetworkStatus::shared().setConfiguration(NetworkCheckSettings::read(m_defaults));
    m_delegate = new MacAppDelegate(this);
}

QuilVideoApp::~QuilVideoApp()
{
    // The tray icon's own window is a widget: it must go while the widget
    // machinery still stands, and before the menu it shows.
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete m_trayMenu;
    m_trayMenu = nullptr;
    delete m_trayPanel.data();
    delete m_settingsWindow.data();
    delete m_stationWindow.data();
}

StationWindow *QuilVideoApp::stationWindow() const
{
    return m_stationWindow;
}

MenuBarExtraWindow *QuilVideoApp::trayPanel() const
{
    return m_trayPanel;
}

AboutPanel *QuilVideoApp::aboutPanel() const
{
    return m_aboutPanel;
}

int QuilVideoApp::run()
{
    m_delegate->applicationWillFinishLaunching();
    // Before any window: a second instance asks the first to come forward and
    // ends without ever showing a window of its own.
    if (!m_delegate->enforceSingleInstance())
        return 0;
    // Uploads run from start-up, whichever station the window shows, but only
    // in the one instance: a turned-away launch would sweep the other's
    // imports in progress and send its files a second time.
    UploadsController::shared();
    buildCommands();
    buildScenes();
    m_delegate->applicationDidFinishLaunching();
    return QApplication::exec();
}

void QuilVideoApp::buildCommands()
{
    m_settingsAction = new QAction(QStringLiteral("Settings…"), this);
    m_settingsAction->setObjectName(QStringLiteral("settingsCommand"));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_settingsAction, &QAction::triggered, this,
            [this] { StationNavigation::openSettings([this] { openSettingsWindow(); }); });

    m_showStationAction = new QAction(QStringLiteral("Show Station Window"), this);
    m_showStationAction->setObjectName(QStringLiteral("showStationWindowCommand"));
    connect(m_showStationAction, &QAction::triggered, this, [this] {
        if (!StationNavigation::showStationWindow())
            buildScenes();
    });

    m_videoStatusAction = new QAction(QStringLiteral("Video Status"), this);
    m_videoStatusAction->setObjectName(QStringLiteral("videoStatusCommand"));
    m_videoStatusAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    m_videoStatusAction->setShortcutContext(Qt::ApplicationShortcut);
    SettingsBinding::bind(m_videoStatusAction, m_defaults, CameraStationSettings::showVideoStatusWindow);

    m_fullAction = StationMenus::makeFullCommand(this);

    m_quitAction = new QAction(QStringLiteral("Quit QuilVideo"), this);
    m_quitAction->setObjectName(QStringLiteral("quitCommand"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quitAction, &QAction::triggered, this, [] { terminateApplication(); });

    m_aboutAction = new QAction(QStringLiteral("About ") + AppVersionInfo::current().appName, this);
    m_aboutAction->setObjectName(QStringLiteral("aboutCommand"));
    connect(m_aboutAction, &QAction::triggered, this, &QuilVideoApp::showAbout);

    m_openAction = new QAction(QStringLiteral("Open QuilVideo"), this);
    m_openAction->setObjectName(QStringLiteral("openCommand"));
    connect(m_openAction, &QAction::triggered, m_showStationAction, &QAction::trigger);

    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == GeneralSettings::showMenuBar.key() || key == GeneralSettings::showDockIcon.key())
            applyPresentationOptions();
    });
}

void QuilVideoApp::buildScenes()
{
    if (!m_stationWindow) {
        m_stationWindow = new StationWindow(m_defaults);
        addMenus(m_stationWindow);
        m_stationWindow->show();
        // One turn later, as the window manager has placed the window by then.
        QTimer::singleShot(0, m_stationWindow, [this] { configureMainWindow(m_stationWindow, m_defaults); });
        if (m_defaults.boolValue(QStringLiteral("debugQuitAfterFirstStationShown"), false))
            connect(m_stationWindow, &StationWindow::firstShown, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    if (!m_trayIcon) {
        // The tray icon is the menu-bar extra: a click drops its panel; its context menu holds the commands.
        AppMenuBarContent::Actions actions;
        actions.openWindow = [this] { buildScenes(); };
        actions.openSettingsWindow = [this] { openSettingsWindow(); };
        actions.dismiss = [this] {
            if (m_trayPanel)
                m_trayPanel->hide();
        };
        actions.quit = [] { terminateApplication(); };
        m_trayPanel = new MenuBarExtraWindow(new AppMenuBarContent(CameraStatus::shared(), m_defaults, std::move(actions)));
        MenuBarPanelOpenMonitor::shared().setPanelWindow(m_trayPanel);
        m_trayIcon = new QSystemTrayIcon(SystemImage::icon(QStringLiteral("film")));
        m_trayIcon->setObjectName(QStringLiteral("menuBarExtra"));
        m_trayIcon->setToolTip(QStringLiteral("QuilVideo"));
        m_trayMenu = new QMenu;
        m_trayMenu->addAction(m_openAction);
        m_trayMenu->addAction(m_settingsAction);
        m_trayMenu->addAction(m_videoStatusAction);
        m_trayMenu->addSeparator();
        m_trayMenu->addAction(m_quitAction);
        m_trayIcon->setContextMenu(m_trayMenu);
        // The close question names the icon as a way back while it shows.
        StationNavigation::shared().setTrayIcon(m_trayIcon);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger || !m_trayPanel)
                return;
            MenuBarPanelOpenMonitor::shared().noteStatusBarClick();
            m_trayPanel->toggle(MenuBarExtraWindow::anchorFor(m_trayIcon->geometry(), QCursor::pos()));
        });
    }
    applyPresentationOptions();
}

void QuilVideoApp::addMenus(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    QMenu *app = bar->addMenu(QStringLiteral("QuilVideo"));
    app->addAction(m_aboutAction);
    app->addSeparator();
    app->addAction(m_settingsAction);
    app->addSeparator();
    app->addAction(m_quitAction);
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->addSeparator();
    file->addAction(m_quitAction);
    QMenu *windowMenu = bar->addMenu(QStringLiteral("Window"));
    windowMenu->addAction(m_showStationAction);
    windowMenu->addAction(m_videoStatusAction);
    windowMenu->addAction(m_fullAction);
    // Shortcuts keep working while the menu bar is hidden.
    window->addActions({m_settingsAction, m_videoStatusAction, m_fullAction, m_quitAction});
}

void QuilVideoApp::openSettingsWindow()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(m_defaults);
        addMenus(m_settingsWindow);
        m_settingsWindow->menuBar()->setVisible(GeneralSettings::showMenuBar.read(m_defaults));
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void QuilVideoApp::applyPresentationOptions()
{
    // Hiding the menu bar hides our menus and the tray icon with it; windows keep
    // their size. The windows leave the task bar only while the tray icon leads back.
    const bool shown = GeneralSettings::showMenuBar.read(m_defaults);
    for (QMainWindow *window : {static_cast<QMainWindow *>(m_stationWindow.data()), static_cast<QMainWindow *>(m_settingsWindow.data())}) {
        if (!window)
            continue;
        window->setProperty(CompactStation::kMenuBarWantedProperty, shown);
        // A compact or mini window shows it again when it grows to full.
        window->menuBar()->setVisible(shown && !CompactStation::isCompactWindow(window));
    }
    if (m_trayIcon)
        m_trayIcon->setVisible(shown && QSystemTrayIcon::isSystemTrayAvailable());
    const bool inTaskbar = GeneralSettings::showsInTaskbar(m_defaults);
    if (inTaskbar != TaskbarPresence::isApplicationShown())
        Log::shared().info("app", inTaskbar ? QStringLiteral("Shown in the task bar and the window switcher")
                                            : QStringLiteral("Running from the tray icon alone: the windows leave the "
                                                             "task bar and the window switcher"));
    TaskbarPresence::setApplicationShown(inTaskbar);
}

void QuilVideoApp::configureMainWindow(QMainWindow *window, UserDefaults &defaults)
{
    if (!window)
        return;
    if (!(GeneralSettings::startupMode.read(defaults) == int(AppMode::salesStation) && runSalesWindowInKioskMode(defaults)))
        KioskWindow::restoreWindowLeftKioskSized(window, defaults);
}

void QuilVideoApp::showAbout()
{
    // One at a time, and no nested event loop: the panel closes itself.
    if (!m_aboutPanel) {
        m_aboutPanel = new AboutPanel(AppVersionInfo::current(), m_stationWindow);
        m_aboutPanel->open();
    }
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
}

} // namespace quil
