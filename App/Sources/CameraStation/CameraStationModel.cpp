/*
 * Sets up and tears down the Camera Station's working parts and keeps the state its views observe.
 * The constructor hands the scanner, the bus commands and the device watch small sets of
 * callbacks, through which their requests come back to the model. start() configures capture first
 * and installs the observers, elapsed timer, scanner, bus handlers and panel only if no stop came
 * meanwhile; stop() raises the stopped flag before it takes these down. Work that waits runs in
 * m_flows, which must end before the members it uses. The setters signal only a real change, after
 * storing it.
 */
#include "CameraStation/CameraStationModel.h"

#include "Common/PipelineProvider.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/StatusPanel/VideoStatusPanelController.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStatus.h"
#include "Common/EncoderCheck.h"
#include "Common/CameraStationSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>

#include <QCoreApplication>

#include <QDir>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace quil {

namespace {

QString trueOrFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Counts from 1 within the process, so models made one after another get different numbers in the
// log.
int nextIdentity()
{
    // Main thread only, like every model.
    static int last = 0;
    return ++last;
}

// The device watch's reconfiguration, which ends quietly once the model is gone.
QCoro::Task<> reconfigureCapture(QPointer<CameraStationModel> model)
{
    // Tested before the first use. Nothing after the co_await below touches the model, which may
    // be destroyed during the wait.
    if (!model)
        co_return;
    QCoro::Task<> configuring = model->configureAndStartCapture();
    co_await std::move(configuring);
}

// The constructor falls back on this when the setup names no choice, and builds the capture engine
// with the answer.
CaptureController::VirtualDevices virtualDevicesFrom(const UserDefaults &defaults)
{
    return CameraStationSettings::virtualCapture.read(defaults) ? CaptureController::VirtualDevices::Listed
                                                                : CaptureController::VirtualDevices::Hidden;
}

} // namespace

CameraStationModel::CameraStationModel(QObject *parent) : CameraStationModel(Setup(), parent)
{
}

// The initialisers run in the header's order of declaration, and later ones use earlier ones: the
// defaults and the clock must be set before the engine, session, bus and scanner. actions() and
// deviceHooks() are called while the model is still being built, so they may only capture a weak
// pointer, not use members declared further down.
CameraStationModel::CameraStationModel(Setup setup, QObject *parent)
    : QObject(parent),
      m_defaults(setup.defaults ? setup.defaults : &StandardDefaults::shared()),
      m_clock(setup.clock ? setup.clock : &Clock::system()),
      m_notifications(setup.notifications ? setup.notifications : &DistributedNotificationCenter::shared()),
      m_jobs(setup.jobs ? setup.jobs : &RecordingJobs::shared()),
      m_cameraStatus(setup.cameraStatus ? setup.cameraStatus : &CameraStatus::shared()),
      m_virtualDevices(setup.virtualDevices.value_or(virtualDevicesFrom(*m_defaults))),
      m_recordingFolder(std::move(setup.recordingFolder)),
      m_identity(nextIdentity()),
      m_capture(std::make_unique<CaptureController>(m_virtualDevices, *m_clock)),
      m_session(std::make_unique<ActiveCustomerSession>(*m_clock)),
      m_bus(*m_notifications, *m_defaults),
      m_statusText(QStringLiteral("Starting…")),
      m_elapsedText(QStringLiteral("00:00:00.0")),
      m_scanner(*m_session, *m_defaults, *m_clock, actions(), this, [this] { Q_EMIT keyMonitorChanged(); }),
      m_busCommands(*m_session, *m_notifications, *m_defaults, actions(), this),
      m_devices(*m_capture, *m_defaults, *m_clock, *m_cameraStatus, setup.deviceMonitor, deviceHooks())
{
    // The model's device properties read straight through to the watch, so the watch's signals are
    // passed on as the model's own; without this their observers would keep old values.
    connect(&m_devices, &CaptureDeviceWatch::observersChanged, this, &CameraStationModel::deviceObserversChanged);
    connect(&m_devices, &CaptureDeviceWatch::activeCameraLostChanged, this, &CameraStationModel::activeCameraLostChanged);
    connect(&m_devices, &CaptureDeviceWatch::activeMicLostChanged, this, &CameraStationModel::activeMicLostChanged);
    connect(&m_devices, &CaptureDeviceWatch::reconfigureTaskChanged, this, &CameraStationModel::reconfigureTaskChanged);
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::allowBarcodeScan.key())
            barcodeScanSettingChanged();
    });
}

// Members are destroyed in reverse order of declaration, so without the explicit clear the device
// watch, declared after the flows, would go before them.
CameraStationModel::~CameraStationModel()
{
    // The flows go first: none may run on into a half-destroyed model; the
    // device watch's reconfiguration goes next, with the watch.
    m_flows.clear();
}

void CameraStationModel::startFlow(std::function<QCoro::Task<>(CancelToken)> flow)
{
    // Finished flows are swept out here, not when they end, so the last ones stay in the list
    // until the next start. The list matters too: a flow may start another during its own first
    // run, and `added` must stay valid while that one is appended.
    m_flows.remove_if([](const Flow &running) { return running.started && !running.task.isRunning(); });
    Flow &added = m_flows.emplace_back();
    added.task.start(std::move(flow), [self = QPointer<CameraStationModel>(this)](std::exception_ptr error) {
        if (self)
            self->flowFailed(AsyncTask::describe(error));
        else
            Log::shared().error("camera", QStringLiteral("Camera Station task failed: ") + AsyncTask::describe(error));
    });
    added.started = true;
}

void CameraStationModel::flowFailed(const QString &error)
{
    // The operator sees it where the station's state shows, not only in the log.
    Log::shared().error("camera", QStringLiteral("Camera Station task failed: ") + error);
    setStatusText(QStringLiteral("Camera Station task failed: ") + error);
}

// --- Observed state ---

void CameraStationModel::setStatusText(const QString &text)
{
    // An unchanged text ends here without a signal. The setters below follow the same pattern, and
    // an observer that reads the property from the signal finds the new value.
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void CameraStationModel::setElapsedText(const QString &text)
{
    if (m_elapsedText == text)
        return;
    m_elapsedText = text;
    Q_EMIT elapsedTextChanged();
}

void CameraStationModel::setPipelineDescription(const QString &text)
{
    if (m_pipelineDescription == text)
        return;
    m_pipelineDescription = text;
    Q_EMIT pipelineDescriptionChanged();
}

void CameraStationModel::setShowEntrySheet(bool shown)
{
    if (m_showEntrySheet == shown)
        return;
    m_showEntrySheet = shown;
    Q_EMIT showEntrySheetChanged();
}

void CameraStationModel::setEntryText(const QString &text)
{
    if (m_entryText == text)
        return;
    m_entryText = text;
    Q_EMIT entryTextChanged();
}

void CameraStationModel::setEntryErrorMessage(const std::optional<QString> &message)
{
    // No message and an empty message are different values here, so going from one to the other is
    // signalled.
    if (m_entryErrorMessage == message)
        return;
    m_entryErrorMessage = message;
    Q_EMIT entryErrorMessageChanged();
}

void CameraStationModel::setConfirmation(const std::optional<Confirmation> &confirmation)
{
    // Only the ids are compared: a copy of the pending question with altered texts would be taken
    // for the same one and dropped. A changed question needs a fresh id, as makeConfirmation()
    // gives it.
    if (m_confirmation == confirmation)
        return;
    m_confirmation = confirmation;
    Q_EMIT confirmationChanged();
}

// Only builds the question; the operator is asked once it is passed to setConfirmation(). An empty
// `action` is allowed and makes the confirming button do nothing more.
CameraStationModel::Confirmation CameraStationModel::makeConfirmation(QString title, QString message,
                                                                      QString confirmTitle,
                                                                      std::function<void(CameraStationModel &)> action)
{
    Confirmation confirmation;
    confirmation.title = std::move(title);
    confirmation.message = std::move(message);
    confirmation.confirmTitle = std::move(confirmTitle);
    confirmation.onConfirm = [model = QPointer<CameraStationModel>(this), action = std::move(action)] {
        if (model && action)
            action(*model);
    };
    return confirmation;
}

void CameraStationModel::setStopReason(const std::optional<QString> &reason)
{
    if (m_stopReason == reason)
        return;
    m_stopReason = reason;
    Q_EMIT stopReasonChanged();
}

void CameraStationModel::setRecordingStartedAt(const std::optional<QDateTime> &at)
{
    // The elapsed clock does not read this value: tickElapsed() asks the capture engine for its
    // own start time.
    if (m_recordingStartedAt == at)
        return;
    m_recordingStartedAt = at;
    Q_EMIT recordingStartedAtChanged();
}

void CameraStationModel::setStatusPanel(std::unique_ptr<VideoStatusPanelController> panel)
{
    // Two live controllers are never equal, so this returns only when both are null. Otherwise the
    // assignment below destroys the old controller before the signal goes out.
    if (m_statusPanel == panel)
        return;
    m_statusPanel = std::move(panel);
    Q_EMIT statusPanelChanged();
}

void CameraStationModel::setIsStopped(bool stopped)
{
    if (m_isStopped == stopped)
        return;
    m_isStopped = stopped;
    Q_EMIT isStoppedChanged();
}

void CameraStationModel::setStatusPanelChangePending(bool pending)
{
    if (m_statusPanelChangePending == pending)
        return;
    m_statusPanelChangePending = pending;
    Q_EMIT statusPanelChangePendingChanged();
}

// --- Start and stop ---

QCoro::Task<> CameraStationModel::start(CancelToken token)
{
    Log::shared().info("camera", QStringLiteral("start() model ") + QString::number(m_identity) + QStringLiteral(" stopped=") +
                                     trueOrFalse(m_isStopped) + QStringLiteral(" panel=") + trueOrFalse(m_statusPanel != nullptr));
    // Clears the flag a previous stop() left, so that the check after the wait answers for a stop
    // made during this start.
    setIsStopped(false);
    setPipelineDescription(PipelineProvider::select(defaults()).descriptionText);
    EncoderCheck::shared().check(QStringLiteral("Camera Station start"));

    // Taken before the wait, because the model can be destroyed while capture is being configured;
    // no member may be touched afterwards until this has been tested.
    QPointer<CameraStationModel> self(this);
    co_await configureAndStartCapture();
    if (!self)
        co_return;
    // Only the engine needs stopping here, since nothing else has been installed yet. A stop()
    // made during the setup may have stopped the engine before the setup brought it up, hence the
    // second stop.
    if (m_isStopped || token.isCancelled()) {
        Log::shared().info("camera", QStringLiteral("start() abandoned after capture setup: stopped=") +
                                         trueOrFalse(m_isStopped) + QStringLiteral(" cancelled=") +
                                         trueOrFalse(token.isCancelled()));
        co_await capture().stop();
        co_return;
    }

    installDeviceObservers();

    // The timer has no parent: m_elapsedTimer owns it, and a repeated start destroys the earlier
    // timer when it is replaced.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(kElapsedTick);
    // Each tick runs in a turn of its own, never inside the timer's callback.
    connect(timer.get(), &QTimer::timeout, this, [this] { QTimer::singleShot(0, this, [this] { tickElapsed(); }); });
    timer->start();
    m_elapsedTimer = std::move(timer);
    Q_EMIT elapsedTimerChanged();

    m_scanner.start();
    m_bus.startCamera(m_busCommands.handlers());

    if (showVideoStatusWindow(defaults()))
        openStatusPanel();
}

CaptureDeviceWatch::Hooks CameraStationModel::deviceHooks()
{
    const QPointer<CameraStationModel> self(this);
    CaptureDeviceWatch::Hooks hooks;
    hooks.showStatus = [self](const QString &text) {
        if (self)
            self->setStatusText(text);
    };
    hooks.runFlow = [self](std::function<QCoro::Task<>(CancelToken)> flow) {
        if (self)
            self->startFlow(std::move(flow));
    };
    // Gives the watch a task even when the model has gone; that task simply ends at once, so the
    // watch can await it without asking first.
    hooks.reconfigure = [self] { return reconfigureCapture(self); };
    return hooks;
}

CameraStationActions CameraStationModel::actions()
{
    const QPointer<CameraStationModel> self(this);
    CameraStationActions actions;
    // Answers false once the model has gone, so a caller then takes the path for no running take.
    actions.isRecording = [self] { return self && self->capture().isRecording(); };
    actions.showStatus = [self](const QString &text) {
        if (self)
            self->setStatusText(text);
    };
    actions.requestStart = [self] {
        if (self)
            self->requestStart();
    };
    actions.requestStop = [self](const QString &reason) {
        if (self)
            self->requestStop(reason);
    };
    actions.stopRecording = [self](const QString &reason) {
        if (self)
            self->stopRecording(reason);
    };
    actions.stopTakeWhenBegun = [self](const QString &reason) {
        if (self)
            self->stopTakeWhenBegun(reason);
    };
    actions.ask = [self](const QString &title, const QString &message, const QString &confirmTitle,
                         std::function<void()> onConfirm) {
        if (!self)
            return;
        // makeConfirmation() adds the check that the model still exists when the button is chosen;
        // the inner function ignores the model it is given and only forwards to `onConfirm`. A
        // question still pending is replaced.
        self->setConfirmation(self->makeConfirmation(title, message, confirmTitle,
                                                     [onConfirm = std::move(onConfirm)](CameraStationModel &) {
                                                         if (onConfirm)
                                                             onConfirm();
                                                     }));
    };
    actions.setQuilDayFolder = [self](const QString &customerID, const std::optional<QString> &path) {
        // Without a path the stored folder is cleared whatever `customerID` says; with one, the
        // two are kept together as a pair.
        if (self)
            self->setQuilDayFolder(path ? std::optional<QuilDayFolder>(QuilDayFolder{customerID, *path}) : std::nullopt);
    };
    return actions;
}

void CameraStationModel::stop()
{
    // Comes first, so that a start() still waiting for capture gives up when it resumes instead of
    // installing what is removed below.
    setIsStopped(true);
    m_devices.removeObservers();
    cameraStatus().setCameraName(std::nullopt);
    if (m_elapsedTimer) {
        m_elapsedTimer.reset();
        Q_EMIT elapsedTimerChanged();
    }
    removeKeyMonitor();
    m_bus.stop();
    closeStatusPanel();
    // The take is told to stop, with its reason, before the flow below stops the capture session
    // under it.
    stopRecording(QStringLiteral("Station mode changed while recording"));
    // The lambda is not a coroutine itself: it returns the member's task, so no captured `this`
    // has to survive in the lambda across a wait. The flow lives in m_flows and therefore cannot
    // outlast the model.
    startFlow([this](CancelToken token) { return stopCapture(std::move(token)); });
}

QCoro::Task<> CameraStationModel::stopCapture(CancelToken)
{
    // The capture engine comes back without touching anything when it is
    // destroyed meanwhile, and nothing here runs after it.
    co_await capture().stop();
}

// --- The Video Status panel ---

void CameraStationModel::closeStatusPanel()
{
    if (!m_statusPanel)
        return;
    m_statusPanel->panel()->disarmResizeHint();
    m_statusPanel->panel()->close();
    setStatusPanel(nullptr);
}

void CameraStationModel::openStatusPanel()
{
    // Only the old window is closed here; its controller stays owned until setStatusPanel()
    // replaces it. Observers thus get one change from old to new, where closeStatusPanel() would
    // first announce an empty state.
    if (m_statusPanel) {
        m_statusPanel->panel()->disarmResizeHint();
        m_statusPanel->panel()->close();
    }
    // Panels left by an earlier model must not stay behind.
    VideoStatusPanelController::closeAllPanels();
    // Built after closeAllPanels(), which would otherwise close the new panel with the old ones.
    auto panel = std::make_unique<VideoStatusPanelController>(*this);
    VideoStatusPanelController *shown = panel.get();
    setStatusPanel(std::move(panel));
    shown->show();
}

void CameraStationModel::statusPanelSettingChanged()
{
    // Nothing is lost by ignoring the change: start() reads the setting afresh.
    if (m_isStopped)
        return;
    // Only the fact of a change is remembered, not its direction. The setting is read again when
    // this next runs outside a take, so switching it off and on during one take leaves an open
    // panel as it is.
    if (capture().isRecording()) {
        setStatusPanelChangePending(true);
        Log::shared().info("panel", QStringLiteral("Video Status panel change waits for the take to end"));
        return;
    }
    setStatusPanelChangePending(false);
    const bool wanted = showVideoStatusWindow(defaults());
    if (!wanted && m_statusPanel) {
        closeStatusPanel();
        Log::shared().info("panel", QStringLiteral("Video Status panel closed (Settings)"));
    } else if (wanted && !m_statusPanel) {
        openStatusPanel();
        Log::shared().info("panel", QStringLiteral("Video Status panel opened (Settings)"));
    }
}

// --- The elapsed-time clock ---

void CameraStationModel::tickElapsed()
{
    // Without a running take the text goes back to zero; repeated idle ticks signal nothing,
    // because setElapsedText() drops an equal text.
    const std::optional<QDateTime> started = capture().recordingStartedAt();
    if (!started) {
        setElapsedText(QStringLiteral("00:00:00.0"));
        return;
    }
    // 1534 ms becomes 1.534 s and shows as "00:00:01.5". A clock set back behind the start gives a
    // negative length, which elapsedTextFor() shows as zero.
    setElapsedText(elapsedTextFor(double(started->msecsTo(clock().now())) / 1000));
}

// Negative, infinite and not-a-number lengths count as zero. For 59.96 s the tenths round to 600,
// which reads "00:01:00.0".
QString CameraStationModel::elapsedTextFor(double seconds)
{
    // Rounded once to whole tenths and split from there: rounding only the
    // seconds field would turn 59.96 s into "00:00:60.0".
    const qint64 tenths = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * 10)) : 0;
    const qint64 whole = tenths / 10;
    // For 3725.25 s there are 37253 tenths and 3725 whole seconds: 1 hour, 125 / 60 = 2 minutes,
    // and 37253 % 600 = 53 tenths, so "01:02:05.3". Hours are not wrapped and simply grow wider
    // from 100 on.
    return QString::asprintf("%02lld:%02lld:%04.1f", whole / 3600, whole % 3600 / 60, double(tenths % 600) / 10);
}

bool CameraStationModel::isJobProcessing()
{
    // Being static, this asks the shared job manager, not the one a setup may have given the
    // model; pass jobs() to the overload for that one.
    return isJobProcessing(RecordingJobs::shared());
}

bool CameraStationModel::isJobProcessing(const RecordingJobs &jobs)
{
    return jobs.snapshot().processing.has_value();
}

QString CameraStationModel::recordingFolder() const
{
    // The given folder is created at each call, parents included, so one removed between takes is
    // made again; mkpath() also succeeds when it already exists.
    if (m_recordingFolder) {
        QDir().mkpath(*m_recordingFolder);
        return *m_recordingFolder;
    }
    return AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName));
}

void activateFrontmostOtherApp()
{
    const std::optional<Workspace::OnScreenWindow> other =
        Workspace::frontmostOtherWindow(Workspace::onScreenWindows(), QCoreApplication::applicationPid());
    // The window list is a snapshot, so its process may have ended since. If that is so, or the
    // activation fails, control falls through to lowering this application, just as when no other
    // window was found.
    if (other && Workspace::isProcessRunning(*other->pid) && Workspace::activateWindow(other->windowID))
        return;
    Workspace::deactivateApplication();
}

} // namespace quil
