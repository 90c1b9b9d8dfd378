/*
 * Turns the companion's bus commands into changes of the customer session and calls on the
 * station's actions. The handlers are thin wrappers that check the lifetime object and then call
 * the method of the same command. Both commands that carry an ID pass it through usableBusID
 * before they touch the session or a take, so a refusal leaves both as they were. A status request
 * is answered on the bus; the other outcomes go to the actions, the log or the stored defaults.
 */
#include "CameraStation/StationBusCommands.h"

#include "CameraStation/CustomerIDText.h"
#include "Common/AppMode.h"
#include "Common/CameraStationSettings.h"
#include "Common/GeneralSettings.h"
#include "Common/NormalizedScannedCode.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/ActiveCustomerSession.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QFileInfo>

namespace quil {

namespace {

// The ID a companion's command carries, when it may become a customer: it
// must be what a typed or scanned ID would be after normalising (nothing
// dropped or cut from it), and it must be able to stand in a file name. None
// for a blank or refused one.
std::optional<QString> usableBusID(const QString &received)
{
    // Blanks around the ID are forgiven because the comparison uses the trimmed text; any change
    // that normalizedScannedCode would still make refuses the ID instead of quietly correcting it.
    const QString id = received.trimmed();
    if (id.isEmpty() || normalizedScannedCode(id) != id || !QuilVideoNaming::isSafeCustomerID(id))
        return std::nullopt;
    return id;
}

} // namespace

StationBusCommands::StationBusCommands(ActiveCustomerSession &session, DistributedNotificationCenter &notifications,
                                       UserDefaults &defaults, CameraStationActions actions, QObject *lifetime)
    : m_session(session), m_notifications(notifications), m_defaults(defaults), m_actions(std::move(actions)),
      m_lifetime(lifetime)
{
}

StationBus::CameraHandlers StationBusCommands::handlers()
{
    // Each handler copies this pointer, which turns null when the lifetime object is destroyed,
    // and tests it before using `this`. The commands object itself is held by a bare pointer, so
    // it must live at least as long as the lifetime object. With a null lifetime from the start,
    // the handlers do nothing.
    const QPointer<QObject> alive = m_lifetime;
    StationBus::CameraHandlers handlers;
    handlers.setCustomerID = [this, alive](QString customerID, std::optional<QString> folderPath) {
        if (alive)
            setCustomerID(customerID, folderPath);
    };
    handlers.newCustomerSitting = [this, alive](QString value) {
        if (alive)
            newCustomerSitting(value);
    };
    handlers.startRecording = [this, alive] {
        if (alive)
            startRecording();
    };
    handlers.stopRecording = [this, alive] {
        if (alive)
            stopRecording();
    };
    handlers.getStatus = [this, alive] {
        if (alive)
            getStatus();
    };
    handlers.burnVideoInWrongMode = [this, alive] {
        if (alive)
            burnVideoInWrongMode();
    };
    handlers.unknown = [this, alive](QString action) {
        if (alive)
            unknownAction(action);
    };
    return handlers;
}

void StationBusCommands::setCustomerID(const QString &customerID, const std::optional<QString> &folderPath)
{
    const std::optional<QString> id = usableBusID(customerID);
    if (!id) {
        // A blank or refused ID must not start a take for the previous customer.
        Log::shared().error("bus", QStringLiteral("QUIL SetCustomerID refused: ") +
                                       CustomerIDText::refused(customerID.trimmed()));
        m_actions.showStatus(CustomerIDText::refused(customerID.trimmed()) + QStringLiteral(" (from QUIL)"));
        return;
    }
    // Begun even when this customer is already the active one, unlike a new sitting, which returns
    // early on a match.
    m_session.begin(*id);
    std::optional<QString> dayFolder = folderPath;
    if (dayFolder) {
        QString announced = *dayFolder;
        // QFileInfo::fileName() is empty for a path ending in a slash, so "/data/day/" is cut to
        // "/data/day" and judged by "day". The size check stops at a lone "/". Only this copy is
        // shortened; an accepted folder is passed on as it was received.
        while (announced.size() > 1 && announced.endsWith(QLatin1Char('/')))
            announced.chop(1);
        if (!DailyFolderManager::isDayFolderName(QFileInfo(announced).fileName())) {
            // Refused here rather than when the take is saved: the take goes to the station's own day folder.
            Log::shared().error("bus", QStringLiteral("QUIL SetCustomerID [") + *id + QStringLiteral("]: day folder [") +
                                           CustomerIDText::shown(QFileInfo(announced).fileName()) +
                                           QStringLiteral("] refused, the station's own is used"));
            dayFolder.reset();
        }
    }
    // Called with no folder as well, when none was announced or the announced one was refused, so
    // the actions hear about the folder for each accepted ID.
    m_actions.setQuilDayFolder(*id, dayFolder);
    m_actions.showStatus(CustomerIDText::status(*id) + QStringLiteral(" (from QUIL)"));
    // Read anew for each command, so a changed setting counts from the next customer ID on.
    const bool autoStart = CameraStationSettings::autoStartRecording.read(m_defaults);
    Log::shared().info("bus", QStringLiteral("QUIL SetCustomerID [") + *id + QStringLiteral("] — auto-start ") +
                                  (autoStart ? QStringLiteral("on: starting the take") : QStringLiteral("off")) +
                                  (StationNavigation::shared().stationWindowHidden() ? QStringLiteral(" (station window hidden)")
                                                                                     : QString()));
    // The start comes last: by then the session holds the new customer and the day folder has been
    // handed over.
    if (autoStart)
        m_actions.requestStart();
}

void StationBusCommands::newCustomerSitting(const QString &value)
{
    const std::optional<QString> id = usableBusID(value);
    if (!id) {
        // Checked before the take is stopped: a refused sitting changes nothing.
        Log::shared().error("bus", QStringLiteral("QUIL new sitting refused: ") + CustomerIDText::refused(value.trimmed()));
        m_actions.showStatus(CustomerIDText::refused(value.trimmed()) + QStringLiteral(" (new sitting)"));
        return;
    }
    // The current customer again is not a new sitting: a running take goes on and no status is
    // shown.
    if (m_session.matches(*id))
        return;
    // The old take is stopped before the session changes, so the stop is issued while the session
    // still holds the previous customer. No take is started for the new one here, whatever the
    // auto-start setting says.
    if (m_actions.isRecording())
        m_actions.stopRecording(QStringLiteral("QUIL new sitting [") + *id + QLatin1Char(']'));
    m_session.begin(*id);
    m_actions.showStatus(CustomerIDText::status(*id) + QStringLiteral(" (new sitting)"));
}

void StationBusCommands::startRecording()
{
    // A start during a take is ignored, so a repeated command does not request a second one.
    if (!m_actions.isRecording())
        m_actions.requestStart();
}

void StationBusCommands::stopRecording()
{
    // A stop with no take running is not dropped: it is handed to stopTakeWhenBegun, which covers
    // a start that was requested but has not begun yet.
    if (m_actions.isRecording())
        m_actions.requestStop(QStringLiteral("QUIL stopRecording"));
    else
        m_actions.stopTakeWhenBegun(QStringLiteral("QUIL stopRecording"));
}

void StationBusCommands::getStatus()
{
    // Read once, so that the message and the notice report the same state. When idle they are
    // "statusNotRecording" and the DidEnd notice, even if no take has ended before.
    const bool recording = m_actions.isRecording();
    StationBus::post(m_notifications, m_defaults,
                     recording ? QStringLiteral("statusIsRecording") : QStringLiteral("statusNotRecording"));
    StationBus::postNotice(m_notifications, m_defaults,
                           recording ? QStringLiteral("NotificationQuilVideoRecordingDidBegin")
                                     : QStringLiteral("NotificationQuilVideoRecordingDidEnd"));
}

void StationBusCommands::burnVideoInWrongMode()
{
    // Nothing changes on the command alone; the mode is switched only from the callback given to
    // the question.
    m_actions.ask(QStringLiteral("WARNING — WRONG Mode?"), QStringLiteral("burnVideo is only handled in Sales Station mode."),
                  QStringLiteral("Switch To Sales Station Mode"), [this] { switchToSalesStation(); });
}

void StationBusCommands::unknownAction(const QString &action)
{
    // Shown on the station only; the sender gets no answer on the bus.
    m_actions.showStatus(QStringLiteral("Ignored unknown bus action [") + action + QLatin1Char(']'));
}

void StationBusCommands::switchToSalesStation()
{
    // The mode is stored as the enum's integer, so renumbering AppMode would change the meaning of
    // settings already saved.
    m_defaults.set(GeneralSettings::startupMode.key(), int(AppMode::salesStation));
}

} // namespace quil
