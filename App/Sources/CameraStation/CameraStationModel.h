#pragma once

#include "CameraStation/CaptureDeviceWatch.h"
#include "CameraStation/ScannerInput.h"
#include "CameraStation/StationBusCommands.h"
#include "CameraStation/TakeFlow.h"
#include "CameraStation/TakePhase.h"
#include "Jobs/StationBus.h"
#include "Common/StandardDefaults.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilVideoCore/ActiveCustomerSession.h>
#include <QuilVideoCore/RecordingJob.h>

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QKeyEvent;
class QTimer;

namespace quil {

class CameraStatus;
class CaptureDevice;
class CaptureDeviceMonitor;
class Clock;
class DistributedNotificationCenter;
class RecordingJobs;
class UserDefaults;
class VideoStatusPanelController;

// The Camera Station's observable model: it owns the capture engine, the
// current customer session, the station bus and the floating Video Status
// panel, and runs the station's takes. Its rooms each keep their own part:
// TakeFlow the take's phase and turns, ScannerInput the scanner,
// CaptureDeviceWatch the devices, StationBusCommands the companion's
// commands; the model hands each only what it may do. It never
// shows a dialog: every question to the operator is a Confirmation stored in
// `confirmation`. Everything it hands to a timer, a monitor, the accumulator,
// the bus or a question holds it weakly and does nothing once it is gone.
//
// Made by whoever shows the station (the router) and handed to the Camera
// Station's root view, which owns it; main thread only. The settings readers
// below are static: each reads its key at every call (nothing is cached, so a
// change in the settings takes effect at the next use) and gives its default
// for a missing or wrongly typed value, by the key's rule in the
// CameraStationSettings catalogue. They may be called on any thread that owns
// `defaults`; the standard defaults live on the main thread.
class CameraStationModel final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("CameraStation/StatusPanel/VideoStatusPanelController.h")
    Q_MOC_INCLUDE(<QTimer>)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString pipelineDescription READ pipelineDescription NOTIFY pipelineDescriptionChanged)
    Q_PROPERTY(bool showEntrySheet READ showEntrySheet WRITE setShowEntrySheet NOTIFY showEntrySheetChanged)
    Q_PROPERTY(QString entryText READ entryText WRITE setEntryText NOTIFY entryTextChanged)
    Q_PROPERTY(std::optional<QString> entryErrorMessage READ entryErrorMessage WRITE setEntryErrorMessage
                   NOTIFY entryErrorMessageChanged)
    Q_PROPERTY(std::optional<quil::CameraStationModel::Confirmation> confirmation READ confirmation WRITE
                   setConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QTimer *elapsedTimer READ elapsedTimer NOTIFY elapsedTimerChanged)
    Q_PROPERTY(std::optional<QString> stopReason READ stopReason NOTIFY stopReasonChanged)
    Q_PROPERTY(std::optional<QDateTime> recordingStartedAt READ recordingStartedAt NOTIFY recordingStartedAtChanged)
    Q_PROPERTY(QObject *keyMonitor READ keyMonitor NOTIFY keyMonitorChanged)
    Q_PROPERTY(quil::VideoStatusPanelController *statusPanel READ statusPanel NOTIFY statusPanelChanged)
    Q_PROPERTY(int deviceObserverCount READ deviceObserverCount NOTIFY deviceObserversChanged)
    Q_PROPERTY(bool activeCameraLost READ activeCameraLost NOTIFY activeCameraLostChanged)
    Q_PROPERTY(bool activeMicLost READ activeMicLost NOTIFY activeMicLostChanged)
    Q_PROPERTY(bool isReconfigurePending READ isReconfigurePending NOTIFY reconfigureTaskChanged)
    Q_PROPERTY(bool isStopped READ isStopped NOTIFY isStoppedChanged)
    Q_PROPERTY(bool statusPanelChangePending READ statusPanelChangePending NOTIFY statusPanelChangePendingChanged)

public:
    // One question to the operator. Identified by `id`: a new question is
    // another question even when its texts are the same.
    struct Confirmation {
        QUuid id = QUuid::createUuid();
        QString title;
        QString message;
        QString confirmTitle; // the confirming button; "OK" offers no Cancel
        std::function<void()> onConfirm;

        friend bool operator==(const Confirmation &a, const Confirmation &b) { return a.id == b.id; }
    };

    // The day folder the companion photo system announced with its customer.
    struct QuilDayFolder {
        QString code;
        QString path;

        friend bool operator==(const QuilDayFolder &, const QuilDayFolder &) = default;
    };

    // What a plugged-in device carries.
    using MediaKind = CaptureDeviceWatch::MediaKind;
    using MediaKinds = CaptureDeviceWatch::MediaKinds;

    // What the model works with. Null members mean the application's own:
    // the standard defaults, the system clock, the session bus's notification
    // center, the shared job manager, the shared camera status and a device
    // monitor of its own. Tests pass theirs; each must outlive the model.
    struct Setup {
        UserDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        DistributedNotificationCenter *notifications = nullptr;
        RecordingJobs *jobs = nullptr;
        CameraStatus *cameraStatus = nullptr;
        CaptureDeviceMonitor *deviceMonitor = nullptr;
        // Whether the virtual camera and microphone are listed; none: the
        // setting "debugVirtualCapture".
        std::optional<CaptureController::VirtualDevices> virtualDevices;
        // Where takes are recorded; none: the application's "Recording" folder.
        std::optional<QString> recordingFolder;
    };

    // Why a start without a customer ID is refused, and how to give one with the settings of the moment.
    static QString missingCustomerMessage(const UserDefaults &defaults);

    // The scanner's inter-key time-out and the elapsed clock's step.
    static constexpr std::chrono::milliseconds kBarcodeInterKeyTimeout = ScannerInput::kInterKeyTimeout;
    static constexpr std::chrono::milliseconds kElapsedTick{100};

    // With the application's own clock, settings, bus, jobs and devices.
    explicit CameraStationModel(QObject *parent = nullptr);
    explicit CameraStationModel(Setup setup, QObject *parent = nullptr);
    ~CameraStationModel() override;

    // --- Settings readers (CameraStationModelSettings.cpp), as the
    // CameraStationSettings catalogue reads the keys ---
    // A stored truth value; true otherwise.
    static bool autoStartRecording(const UserDefaults &defaults = StandardDefaults::shared());
    static bool removeWorkingMovieWhenProcessed(const UserDefaults &defaults = StandardDefaults::shared());
    // A stored whole number, or 0 when it is below 1; the default (0 and 7)
    // otherwise.
    static int keepWorkingFilesDays(const UserDefaults &defaults = StandardDefaults::shared());
    static int keepCustomerMovieDays(const UserDefaults &defaults = StandardDefaults::shared());
    // The stored text trimmed of white space and line breaks; "System Ready…"
    // when that is empty or missing.
    static QString systemReadyMessage(const UserDefaults &defaults = StandardDefaults::shared());
    // True when absent; otherwise the store's own Boolean reading of the value
    // (a number is true when not zero).
    static bool showVideoStatusWindow(const UserDefaults &defaults = StandardDefaults::shared());

    // --- What the model owns and works with ---
    CaptureController &capture() const { return *m_capture; }
    ActiveCustomerSession &session() const { return *m_session; }
    BarcodeAccumulator &barcode() { return m_scanner.barcode(); }
    StationBus &bus() { return m_bus; }
    UserDefaults &defaults() const { return *m_defaults; }
    Clock &clock() const { return *m_clock; }
    DistributedNotificationCenter &notifications() const { return *m_notifications; }
    RecordingJobs &jobs() const { return *m_jobs; }
    CameraStatus &cameraStatus() const { return *m_cameraStatus; }
    CaptureController::VirtualDevices virtualDevices() const { return m_virtualDevices; }
    // A whole number that tells this model from others in the log.
    int identity() const { return m_identity; }

    // --- Observed state ---
    QString statusText() const { return m_statusText; }
    TakePhase takePhase() const { return m_take.phase(); }
    QString elapsedText() const { return m_elapsedText; }
    QString pipelineDescription() const { return m_pipelineDescription; }
    bool showEntrySheet() const { return m_showEntrySheet; }
    void setShowEntrySheet(bool shown);
    QString entryText() const { return m_entryText; }
    void setEntryText(const QString &text);
    std::optional<QString> entryErrorMessage() const { return m_entryErrorMessage; }
    void setEntryErrorMessage(const std::optional<QString> &message);
    std::optional<Confirmation> confirmation() const { return m_confirmation; }
    // A new question replaces the pending one; none dismisses it.
    void setConfirmation(const std::optional<Confirmation> &confirmation);
    // A question whose confirming action runs `action` on this model while it exists.
    Confirmation makeConfirmation(QString title, QString message, QString confirmTitle,
                                  std::function<void(CameraStationModel &)> action);
    std::optional<QuilDayFolder> quilDayFolder() const { return m_quilDayFolder; }
    void setQuilDayFolder(const std::optional<QuilDayFolder> &folder) { m_quilDayFolder = folder; }
    QTimer *elapsedTimer() const { return m_elapsedTimer.get(); }
    std::optional<QString> stopReason() const { return m_stopReason; }
    std::optional<QDateTime> recordingStartedAt() const { return m_recordingStartedAt; }
    QObject *keyMonitor() const { return m_scanner.keyMonitor(); }
    VideoStatusPanelController *statusPanel() const { return m_statusPanel.get(); }
    const QList<QMetaObject::Connection> &deviceObservers() const { return m_devices.observers(); }
    int deviceObserverCount() const { return int(m_devices.observers().size()); }
    bool activeCameraLost() const { return m_devices.activeCameraLost(); }
    bool activeMicLost() const { return m_devices.activeMicLost(); }
    const AsyncTask &reconfigureTask() const { return m_devices.reconfigureTask(); }
    bool isReconfigurePending() const { return m_devices.isReconfigurePending(); }
    bool isStopped() const { return m_isStopped; }
    bool statusPanelChangePending() const { return m_statusPanelChangePending; }

    // --- State, start and stop (CameraStationModel.cpp) ---
    // Configures and starts capture, then installs the timer, monitors, bus
    // handlers and panel, unless the model was stopped or `token` cancelled
    // while capture was being set up.
    QCoro::Task<> start(CancelToken token = CancelToken());
    // Returns at once; the capture session is stopped in a task of its own.
    void stop();
    void openStatusPanel();
    // Applies "prefShowVideoStatusWindow"; during a take the change waits.
    void statusPanelSettingChanged();
    void tickElapsed();
    // "HH:MM:SS.s" for a take `seconds` long, counted in whole tenths so
    // that the seconds never read 60.0.
    static QString elapsedTextFor(double seconds);
    // Whether the job manager is composing a job now.
    static bool isJobProcessing();
    static bool isJobProcessing(const RecordingJobs &jobs);

    // --- The take (CameraStationModelTakes.cpp) ---
    void toggleRecording();
    void requestStart();
    QCoro::Task<> checkedStart(CancelToken token);
    void startCountdown();
    void beginRecording();
    RecordingJob makeJob(const std::optional<QString> &customerID, const QUrl &workingFile);
    QString dayFolderForTake(const std::optional<QString> &customerID, const QDateTime &date);
    void requestStop(const QString &reason);
    void stopRecording(const QString &reason);
    // The capture engine's finish action for the take of `job`.
    void recordingEnded(const QString &file, const std::optional<PlatformError> &error, const RecordingJob &job);
    // The trim sheet of the job `jobID` closed; without a movie the job goes
    // on with its untrimmed take.
    void trimSheetDismissed(const QUuid &jobID, const std::optional<QUrl> &movie);
    // A flow of the model failed: logged and shown in the status line.
    void flowFailed(const QString &error);
    // The station's cancel action (CameraStationModelCancel.cpp): throws a running take away.
    void cancelTake();

    // --- Customer IDs: the scanner (ScannerInput), the entry sheet
    // (CameraStationModelCustomerIDs.cpp) and the companion's bus commands
    // (StationBusCommands) ---
    void installKeyMonitor() { m_scanner.installKeyMonitor(); }
    // The scanner setting changed: a running station takes scanner input, or
    // stops taking it, at once.
    void barcodeScanSettingChanged();
    QKeyEvent *handleKeyEvent(QKeyEvent *event) { return m_scanner.handleKeyEvent(event); }
    void handleScannedCode(const QString &code) { m_scanner.handleScannedCode(code); }
    void confirmScanStop(const QString &code) { m_scanner.confirmScanStop(code); }
    void confirmScanStart(const QString &code) { m_scanner.confirmScanStart(code); }
    void submitEntry();
    void busSetCustomerID(const QString &customerID, const std::optional<QString> &folderPath)
    {
        m_busCommands.setCustomerID(customerID, folderPath);
    }
    void busNewCustomerSitting(const QString &value) { m_busCommands.newCustomerSitting(value); }
    void busStartRecording() { m_busCommands.startRecording(); }
    void busStopRecording() { m_busCommands.stopRecording(); }
    // A stop with no take recording: the take a start under way begins ends
    // as soon as it has begun (CameraStationModelCancel.cpp).
    void stopTakeWhenBegun(const QString &reason);
    void busGetStatus() { m_busCommands.getStatus(); }
    void busBurnVideoInWrongMode() { m_busCommands.burnVideoInWrongMode(); }
    void busUnknownAction(const QString &action) { m_busCommands.unknownAction(action); }
    void switchToSalesStation() { m_busCommands.switchToSalesStation(); }

    // --- Capture configuration (CameraStationModelCapture.cpp) and device
    // changes (CaptureDeviceWatch) ---
    QCoro::Task<> configureAndStartCapture();
    void installDeviceObservers() { m_devices.installObservers(); }
    void scheduleReconfigure(const QString &reason) { m_devices.scheduleReconfigure(reason); }
    void deviceDisconnected(const QString &uniqueID, const QString &name) { m_devices.deviceDisconnected(uniqueID, name); }
    void deviceConnected(const QString &uniqueID, const QString &name, MediaKinds carries)
    {
        m_devices.deviceConnected(uniqueID, name, carries);
    }
    std::optional<QString> storedDeviceID(const QString &key) const { return m_devices.storedDeviceID(key); }
    std::optional<QString> desiredCameraID() { return m_devices.desiredCameraID(); }
    std::optional<QString> desiredMicrophoneID(const std::optional<QString> &cameraID)
    {
        return m_devices.desiredMicrophoneID(cameraID);
    }
    std::optional<CaptureDeviceInfo> cameraOwnMicrophone(const std::optional<QString> &cameraID) const
    {
        return m_devices.cameraOwnMicrophone(cameraID);
    }
    QString capturePreset() const { return m_devices.capturePreset(); }
    std::optional<double> captureFrameRate() const { return m_devices.captureFrameRate(); }
    void removeKeyMonitor() { m_scanner.removeKeyMonitor(); }

Q_SIGNALS:
    void statusTextChanged();
    void elapsedTextChanged();
    void pipelineDescriptionChanged();
    void showEntrySheetChanged();
    void entryTextChanged();
    void entryErrorMessageChanged();
    void confirmationChanged();
    void elapsedTimerChanged();
    void stopReasonChanged();
    void recordingStartedAtChanged();
    void keyMonitorChanged();
    void statusPanelChanged();
    void deviceObserversChanged();
    void activeCameraLostChanged();
    void activeMicLostChanged();
    void reconfigureTaskChanged();
    void isStoppedChanged();
    void statusPanelChangePendingChanged();

private:
    void setStatusText(const QString &text);
    void setElapsedText(const QString &text);
    void setPipelineDescription(const QString &text);
    void setStopReason(const std::optional<QString> &reason);
    void setRecordingStartedAt(const std::optional<QDateTime> &at);
    void setStatusPanel(std::unique_ptr<VideoStatusPanelController> panel);
    void setIsStopped(bool stopped);
    void setStatusPanelChangePending(bool pending);

    // Starts `flow` in a task of its own that nobody awaits; it is cancelled
    // only when the model goes.
    void startFlow(std::function<QCoro::Task<>(CancelToken)> flow);
    void closeStatusPanel();
    // What the scanner and the bus commands may do to the station.
    CameraStationActions actions();
    // What the device watch may do to the station.
    CaptureDeviceWatch::Hooks deviceHooks();
    QString recordingFolder() const;
    // The take flow's waits; each ends quietly once the model is gone.
    QCoro::Task<> countdown(double seconds, CancelToken token);
    QCoro::Task<> stopAfterTail(QString reason, double seconds, CancelToken token);
    QCoro::Task<> settleFailedTake(QString file, PlatformError error, RecordingJob job, CancelToken token);
    void throwAwayCancelledTake(const QString &file, const RecordingJob &job);
    // What a take's end needs once the model that began it has gone.
    struct TakeEndServices {
        QPointer<RecordingJobs> jobs;
        QPointer<DistributedNotificationCenter> notifications;
        QPointer<UserDefaults> defaults;
        QPointer<CameraStatus> cameraStatus;
    };
    static void takeEndedAfterStationWent(const TakeEndServices &services, const QString &file,
                                          const std::optional<PlatformError> &error, const RecordingJob &job);
    QCoro::Task<> stopCapture(CancelToken token);

    UserDefaults *m_defaults;
    Clock *m_clock;
    DistributedNotificationCenter *m_notifications;
    RecordingJobs *m_jobs;
    CameraStatus *m_cameraStatus;
    CaptureController::VirtualDevices m_virtualDevices;
    std::optional<QString> m_recordingFolder;
    int m_identity;

    std::unique_ptr<CaptureController> m_capture;
    std::unique_ptr<ActiveCustomerSession> m_session;
    StationBus m_bus;

    QString m_statusText;
    QString m_elapsedText;
    QString m_pipelineDescription;
    bool m_showEntrySheet = false;
    QString m_entryText;
    std::optional<QString> m_entryErrorMessage;
    std::optional<Confirmation> m_confirmation;
    std::optional<QuilDayFolder> m_quilDayFolder;
    std::unique_ptr<QTimer> m_elapsedTimer;
    std::optional<QString> m_stopReason;
    std::optional<QDateTime> m_recordingStartedAt;
    std::unique_ptr<VideoStatusPanelController> m_statusPanel;
    bool m_isStopped = false;
    bool m_statusPanelChangePending = false;
    TakeFlow m_take;

    ScannerInput m_scanner;
    StationBusCommands m_busCommands;

    // A flow of the model's own; `started` once its first run up to an
    // await is over, so that a flow started from inside another is never
    // taken for a finished one.
    struct Flow {
        AsyncTask task;
        bool started = false;
    };

    // Last: cancelled first, while everything they use is still there.
    std::list<Flow> m_flows;
    CaptureDeviceWatch m_devices;
};

// Brings the application that owns the frontmost other window forward;
// without one, lowers this application's windows. The record controls call it.
void activateFrontmostOtherApp();

} // namespace quil
