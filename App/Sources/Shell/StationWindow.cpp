#include "Shell/StationWindow.h"

#include "Shell/AppModeRouter.h"
#include "Shell/QuitConfirmations.h"
#include "Common/StationNavigation.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

namespace quil {

StationWindow::StationWindow(UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    StationNavigation::shared().setStationWindow(this);
    resize(900, 700);
    // No minimise button: the station window is hidden through its close dialog, never iconified away.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_router = new AppModeRouter(defaults, this);
    setCentralWidget(m_router);
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // After the window manager's close request has been answered, so the alert is not nested in it.
    QTimer::singleShot(0, this, [this] { confirmCloseWindow(this); });
}

void StationWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The platform window tells when it is really on screen; the widget only hears of painting.
    if (!m_shownOnce && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool StationWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_shownOnce && windowHandle()->isExposed()) {
        m_shownOnce = true;
        windowHandle()->removeEventFilter(this);
        Q_EMIT firstShown();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quil
