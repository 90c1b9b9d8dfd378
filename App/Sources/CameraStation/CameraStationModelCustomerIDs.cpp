#include "CameraStation/CameraStationModel.h"

#include "Common/NormalizedScannedCode.h"
#include "Common/AppMode.h"
#include "Common/StationNavigation.h"
#include "Common/CameraStationSettings.h"
#include "Common/GeneralSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/LocalKeyMonitor.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/EntryValidation.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

namespace quil {

namespace {

const QString kStopCurrentRecording = QStringLiteral("STOP Current Recording");
// A refused ID is shown only this far: it may be kilobytes long.
constexpr qsizetype kShownIDLength = 40;

QString customerStatus(const QString &code)
{
    return QStringLiteral("CustomerID=[") + code + QLatin1Char(']');
}

// An ID as a status or log line can show it: one line, short.
QString shownID(const QString &id)
{
    QString shown;
    for (const QChar c : id.left(kShownIDLength))
        shown += c.isPrint() ? c : QChar(QChar::ReplacementCharacter);
    if (id.size() > kShownIDLength)
        shown += QStringLiteral("… (") + QString::number(id.size()) + QStringLiteral(" characters)");
    return shown;
}

QString refusedStatus(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("Refused a blank customer ID");
    return QStringLiteral("Refused customer ID [") + shownID(id) + QStringLiteral("]: it cannot name a movie");
}

// The ID a companion's command carries, when it may become a customer: it
// must be what a typed or scanned ID would be after normalising (nothing
// dropped or cut from it), and it must be able to stand in a file name. None
// for a blank or refused one.
std::optional<QString> usableBusID(const QString &received)
{
    const QString id = received.trimmed();
    if (id.isEmpty() || normalizedScannedCode(id) != id || !QuilVideoNaming::isSafeCustomerID(id))
        return std::nullopt;
    return id;
}

} // namespace

// --- The scanner ---

void CameraStationModel::installKeyMonitor()
{
    if (!CameraStationSettings::allowBarcodeScan.read(defaults()))
        return;
    setKeyMonitor(std::make_unique<LocalKeyMonitor>([self = QPointer<CameraStationModel>(this)](QKeyEvent *event) {
        if (self)
            self->handleKeyEvent(event);
    }));
}

void CameraStationModel::barcodeScanSettingChanged()
{
    // Only while the station runs: start() installs the monitor, stop() removes it.
    if (m_isStopped || !m_elapsedTimer)
        return;
    if (CameraStationSettings::allowBarcodeScan.read(defaults())) {
        if (!keyMonitor())
            installKeyMonitor();
    } else {
        removeKeyMonitor();
        m_barcode.reset();
    }
}

QKeyEvent *CameraStationModel::handleKeyEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_barcode.reset();
    else if (!event->text().isEmpty())
        m_barcode.feed(event->text(), clock().steadyNow());
    return event;
}

void CameraStationModel::handleScannedCode(const QString &scanned)
{
    const QString code = normalizedScannedCode(scanned);
    if (code.isEmpty())
        return;
    if (!QuilVideoNaming::isSafeCustomerID(code)) {
        // Refused before any question: a code that cannot become the customer
        // must not stop a take either.
        Log::shared().error("camera", QStringLiteral("Scanned code refused: [") + shownID(code) +
                                          QStringLiteral("] cannot name a movie"));
        setStatusText(refusedStatus(code));
        return;
    }
    const auto stop = [code](CameraStationModel &model) { model.confirmScanStop(code); };
    if (capture().isRecording()) {
        if (session().matches(code)) {
            setConfirmation(makeConfirmation(QStringLiteral("WARNING — Do you want to STOP the current recording?"),
                                             QStringLiteral("This is the same customer as the current recording."),
                                             kStopCurrentRecording, stop));
        } else {
            const QString current = session().hasCustomer() ? session().customerCode() : QStringLiteral("?");
            setConfirmation(makeConfirmation(QStringLiteral("WARNING — Stop the existing recording first?"),
                                             QStringLiteral("A recording for [") + current +
                                                 QStringLiteral("] is in progress; scanned [") + code + QStringLiteral("]."),
                                             kStopCurrentRecording, stop));
        }
        return;
    }
    if (CameraStationSettings::promptToConfirmScan.read(defaults())) {
        setConfirmation(makeConfirmation(QStringLiteral("Confirm Scanned ID"),
                                         QStringLiteral("Start recording for [") + code + QStringLiteral("]?"),
                                         QStringLiteral("Start Recording"),
                                         [code](CameraStationModel &model) { model.confirmScanStart(code); }));
        return;
    }
    if (session().matches(code))
        return;
    session().begin(code);
    setStatusText(customerStatus(code));
}

void CameraStationModel::confirmScanStop(const QString &code)
{
    stopRecording(QStringLiteral("scan of [") + code + QStringLiteral("] confirmed"));
    if (session().matches(code))
        return;
    if (session().begin(code))
        setStatusText(customerStatus(code));
}

void CameraStationModel::confirmScanStart(const QString &code)
{
    if (!session().begin(code))
        return;
    setStatusText(customerStatus(code));
    requestStart();
}

// --- The entry sheet ---

void CameraStationModel::submitEntry()
{
    const QString entry = normalizedScannedCode(m_entryText);
    const EntryValidation::Outcome outcome = EntryValidation::validate(entry, EntryType::Name, clock().now());
    if (outcome.kind == EntryValidation::Outcome::Kind::Invalid) {
        setEntryErrorMessage(outcome.message);
        return;
    }
    setEntryErrorMessage(std::nullopt);
    setShowEntrySheet(false);
    session().begin(outcome.customerID, outcome.email, outcome.mobile);
    setStatusText(customerStatus(outcome.customerID));
    requestStart();
}

// --- Commands of the companion photo system ---

void CameraStationModel::busSetCustomerID(const QString &customerID, const std::optional<QString> &folderPath)
{
    const std::optional<QString> id = usableBusID(customerID);
    if (!id) {
        // A blank or refused ID must not start a take for the previous customer.
        Log::shared().error("bus", QStringLiteral("QUIL SetCustomerID refused: ") + refusedStatus(customerID.trimmed()));
        setStatusText(refusedStatus(customerID.trimmed()) + QStringLiteral(" (from QUIL)"));
        return;
    }
    session().begin(*id);
    std::optional<QString> dayFolder = folderPath;
    if (dayFolder) {
        QString announced = *dayFolder;
        while (announced.size() > 1 && announced.endsWith(QLatin1Char('/')))
            announced.chop(1);
        if (!DailyFolderManager::isDayFolderName(QFileInfo(announced).fileName())) {
            // Refused here rather than when the take is saved: the take goes to the station's own day folder.
            Log::shared().error("bus", QStringLiteral("QUIL SetCustomerID [") + *id +
                                           QStringLiteral("]: day folder [") + shownID(QFileInfo(announced).fileName()) +
                                           QStringLiteral("] refused, the station's own is used"));
            dayFolder.reset();
        }
    }
    setQuilDayFolder(dayFolder ? std::optional<QuilDayFolder>(QuilDayFolder{*id, *dayFolder}) : std::nullopt);
    setStatusText(customerStatus(*id) + QStringLiteral(" (from QUIL)"));
    const bool autoStart = autoStartRecording(defaults());
    Log::shared().info("bus", QStringLiteral("QUIL SetCustomerID [") + *id + QStringLiteral("] — auto-start ") +
                                  (autoStart ? QStringLiteral("on: starting the take") : QStringLiteral("off")) +
                                  (StationNavigation::shared().stationWindowHidden() ? QStringLiteral(" (station window hidden)")
                                                                                     : QString()));
    if (autoStart)
        requestStart();
}

void CameraStationModel::busNewCustomerSitting(const QString &value)
{
    const std::optional<QString> id = usableBusID(value);
    if (!id) {
        // Checked before the take is stopped: a refused sitting changes nothing.
        Log::shared().error("bus", QStringLiteral("QUIL new sitting refused: ") + refusedStatus(value.trimmed()));
        setStatusText(refusedStatus(value.trimmed()) + QStringLiteral(" (new sitting)"));
        return;
    }
    if (session().matches(*id))
        return;
    if (capture().isRecording())
        stopRecording(QStringLiteral("QUIL new sitting [") + *id + QLatin1Char(']'));
    session().begin(*id);
    setStatusText(customerStatus(*id) + QStringLiteral(" (new sitting)"));
}

void CameraStationModel::busStartRecording()
{
    if (!capture().isRecording())
        requestStart();
}

void CameraStationModel::busStopRecording()
{
    if (capture().isRecording())
        requestStop(QStringLiteral("QUIL stopRecording"));
    else
        cancelStartUnderway(QStringLiteral("QUIL stopRecording"));
}

void CameraStationModel::cancelStartUnderway(const QString &reason)
{
    // A stop always wins: the companion's SetCustomerID (auto-start) and its
    // StopRecording may both arrive while the start still counts the
    // customer's movies, asks its question or counts down.
    ++m_countdownGeneration;
    if (m_startQuestion && m_confirmation && m_confirmation->id == *m_startQuestion) {
        Log::shared().info("camera", QStringLiteral("Start question withdrawn: ") + reason);
        setConfirmation(std::nullopt);
    }
    m_startQuestion.reset();
    if (m_takePhase == TakePhase::countingDown) {
        m_takePhase = TakePhase::idle;
        Log::shared().info("camera", QStringLiteral("Countdown cancelled: ") + reason + QStringLiteral(" — no take"));
        setStatusText(systemReadyMessage(defaults()));
    }
}

void CameraStationModel::busGetStatus()
{
    const bool recording = capture().isRecording();
    StationBus::post(notifications(), defaults(),
                     recording ? QStringLiteral("statusIsRecording") : QStringLiteral("statusNotRecording"));
    StationBus::postNotice(notifications(), defaults(),
                           recording ? QStringLiteral("NotificationQuilVideoRecordingDidBegin")
                                     : QStringLiteral("NotificationQuilVideoRecordingDidEnd"));
}

void CameraStationModel::busBurnVideoInWrongMode()
{
    setConfirmation(makeConfirmation(QStringLiteral("WARNING — WRONG Mode?"),
                                     QStringLiteral("burnVideo is only handled in Sales Station mode."),
                                     QStringLiteral("Switch To Sales Station Mode"),
                                     [](CameraStationModel &model) { model.switchToSalesStation(); }));
}

void CameraStationModel::busUnknownAction(const QString &action)
{
    setStatusText(QStringLiteral("Ignored unknown bus action [") + action + QLatin1Char(']'));
}

void CameraStationModel::switchToSalesStation()
{
    defaults().set(GeneralSettings::startupMode.key(), int(AppMode::salesStation));
}

} // namespace quil
