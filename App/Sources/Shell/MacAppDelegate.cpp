/*
 * Connects launch, reopen and quit events to the app's shared services. The constructor hooks up
 * the requests that arrive from outside: a second launch, the last window closing and the desktop
 * session ending. enforceSingleInstance then decides whether this process goes on, and
 * applicationDidFinishLaunching starts the services. A session end takes its answer from
 * applicationShouldTerminate.
 */
#include "Shell/MacAppDelegate.h"

#include "Jobs/RecordingJobs.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStatus.h"
#include "Common/EncoderCheck.h"
#include "Shell/MenuBarPanelOpenMonitor.h"
#include "Shell/QuilVideoApp.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>
#include <QuilUIKit/SingleInstanceGuard.h>

#include <QGuiApplication>
#include <QSessionManager>

#include <cstdio>

namespace quil {

// Needs the application object to exist already, as it connects to qApp. Parent links tie the
// lifetimes: `app` deletes this object, which deletes the guard.
MacAppDelegate::MacAppDelegate(QuilVideoApp *app)
    : QObject(app)
    , m_app(app)
    , m_instanceGuard(new SingleInstanceGuard(QDBusConnection::sessionBus(), this))
{
    // A later launch asks us to come forward: the same answer as a launcher click.
    connect(m_instanceGuard, &SingleInstanceGuard::showStationWindowRequested, this, [this] {
        if (applicationShouldHandleReopen())
            StationNavigation::showStationWindow();
    });
    // Closing the last window keeps the station running.
    QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // The desktop session ending asks like any other quit, while it still lets us ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MacAppDelegate::commitData, Qt::DirectConnection);
}

void MacAppDelegate::applicationWillFinishLaunching()
{
}

bool MacAppDelegate::enforceSingleInstance()
{
    SingleInstanceGuard::Options options;
    options.message = QStringLiteral("Only one instance of this app is allowed.");
    options.log = [](const QString &line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        // Stdout is buffered when it is not a terminal, so flush before the process may end.
        std::fflush(stdout);
    };
    options.quit = [] { terminateApplication(); };
    const SingleInstanceGuard::Outcome outcome = m_instanceGuard->enforce(options);
    // Only the first instance turns forwarding on. An outcome that is neither FirstInstance nor
    // Duplicate still lets the app run, with forwarding off.
    StationNavigation::shared().setLaunchAgainForwards(outcome == SingleInstanceGuard::Outcome::FirstInstance);
    return outcome != SingleInstanceGuard::Outcome::Duplicate;
}

void MacAppDelegate::applicationDidFinishLaunching()
{
    m_app->applyPresentationOptions();
    AppPrefs::applyAppearance();
    // "Quit and fix" in the encoder prompt leaves through the one quit path too.
    EncoderCheck::shared().setQuitHandler([] { terminateApplication(); });
    RecordingJobs::shared().start();
    CameraStatus::shared().refreshWantedNames(StandardDefaults::shared());
    MenuBarPanelOpenMonitor::shared().install();
}

TerminateReply MacAppDelegate::applicationShouldTerminate()
{
    return confirmQuitBeforeSessionEnds();
}

// False means the reopen is already dealt with: the window was hidden and showStationWindow()
// reported success. A failed attempt gives true.
bool MacAppDelegate::applicationShouldHandleReopen()
{
    if (!StationNavigation::shared().stationWindowHidden())
        return true;
    return !StationNavigation::showStationWindow();
}

void MacAppDelegate::commitData(QSessionManager &manager)
{
    // Without permission to interact no question may be shown, so the pending work is only logged
    // and the session end goes on.
    if (!manager.allowsInteraction()) {
        Log::shared().info("app", QStringLiteral("Session ends without a chance to ask") + pendingWorkSummary(PendingWork::current()));
        return;
    }
    const TerminateReply reply = applicationShouldTerminate();
    // Hands the interaction permission back once the question is answered, so the session manager
    // can move on to other applications.
    manager.release();
    if (reply == TerminateReply::Cancel)
        manager.cancel();
}

} // namespace quil
