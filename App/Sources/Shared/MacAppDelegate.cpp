/*
 * Ties the application's life cycle to the station: launch starts the recording jobs, closing the
 * last window does not quit, and a quit or the end of the desktop session goes through the same
 * confirmation.
 */
#include "Shared/MacAppDelegate.h"

#include "CameraStation/Shared/RecordingJobs.h"
#include "Shared/QuilVideoApp.h"
#include "Shared/StationNavigation.h"

#include <QuilLog/Log.h>

#include <QGuiApplication>
#include <QSessionManager>

namespace quil {

MacAppDelegate::MacAppDelegate(QuilVideoApp *app)
    : QObject(app)
    , m_app(app)
{
    // Closing the last window keeps the station running.
    QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // The desktop session ending asks like any other quit, while it still lets us ask.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MacAppDelegate::commitData, Qt::DirectConnection);
}

void MacAppDelegate::applicationWillFinishLaunching()
{
}

void MacAppDelegate::applicationDidFinishLaunching()
{
    m_app->applyPresentationOptions();
    RecordingJobs::shared().start();
}

TerminateReply MacAppDelegate::applicationShouldTerminate()
{
    return confirmQuit();
}

bool MacAppDelegate::applicationShouldHandleReopen()
{
    // With the station window not hidden there is nothing to bring back, and the result is true.
    // Otherwise the result is the opposite of what showStationWindow() reports.
    if (!StationNavigation::shared().stationWindowHidden())
        return true;
    return !StationNavigation::showStationWindow();
}

// Connected directly, so the answer is given while the session manager is still waiting in the
// signal. If no interaction is allowed, the pending work is only logged.
void MacAppDelegate::commitData(QSessionManager &manager)
{
    if (!manager.allowsInteraction()) {
        Log::shared().info("app", QStringLiteral("Session ends without a chance to ask") + pendingWorkSummary(PendingWork::current()));
        return;
    }
    const TerminateReply reply = applicationShouldTerminate();
    // The permission to interact is handed back as soon as the question is answered, whatever the
    // reply; only then is the session's end cancelled if asked.
    manager.release();
    if (reply == TerminateReply::Cancel)
        manager.cancel();
}

} // namespace quil
