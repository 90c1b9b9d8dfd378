#include "Shell/SettingsWindow.h"

#include "Settings/SettingsView.h"
#include "Shell/QuitConfirmations.h"
#include "Common/StationNavigation.h"
#include "Common/TrafficLightCloseX.h"

#include <QCloseEvent>
#include <QTimer>

namespace quil {

SettingsWindow::SettingsWindow(UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
    , m_closeX(std::make_unique<TrafficLightCloseX>(QStringLiteral("Close Settings or quit"), QStringLiteral("Settings"),
                                                     [](QWidget *window) { confirmCloseSettings(window); }))
{
    setObjectName(QStringLiteral("Settings"));
    StationNavigation::shared().setSettingsWindow(this);
    setWindowTitle(QStringLiteral("Settings"));
    setCentralWidget(new SettingsView(defaults, this));
    m_closeX->attach(this);
}

// Before the window's children go: the X's row is one of them.
SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    QTimer::singleShot(0, this, [this] { confirmCloseSettings(this); });
}

} // namespace quil
