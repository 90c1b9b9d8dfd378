/*
 * Turns plug and unplug signals into status, lost flags and delayed capture reconfigurations. A
 * connected device first refreshes the engine's lists, then passes the choice rules, and only then
 * schedules a reconfiguration, which waits, checks again and runs the hook. A device lost while in
 * use sets a flag that makes those rules accept a replacement more readily, until captureRestarted
 * clears it. The desired-device getters answer from the stored choice first and from the engine's
 * current lists otherwise.
 */
#include "CameraStation/CaptureDeviceWatch.h"

#include "CameraStation/CaptureDeviceChoice.h"
#include "Common/CameraMenuLines.h"
#include "Common/CameraStatus.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/FrameRates.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/CaptureDeviceMonitor.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/UserDefaults.h>

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quil {

namespace {

using namespace std::chrono_literals;

// Requests that come within this pause replace one another, so a burst of device signals ends in
// one reconfiguration.
constexpr std::chrono::milliseconds kReconfigurePause = 800ms;

// Refreshes the engine's lists first, so that a camera's own microphone that
// came with it is among them, then applies the connection rules.
QCoro::Task<> settleConnectedDevice(QPointer<CaptureDeviceWatch> watch, CaptureController *engine, QString uniqueID,
                                    QString name, CaptureDeviceWatch::MediaKinds carries, CancelToken token)
{
    co_await engine->refreshDevices();
    // The watch may have been destroyed during the refresh. The engine is a plain pointer, so it
    // is not touched again until this test has passed.
    if (!watch || token.isCancelled())
        co_return;
    Log::shared().info("camera", QStringLiteral("Device connected: ") + name);
    const CaptureController &capture = *engine;
    if (capture.isRecording())
        co_return;

    // Read after the refresh, and once, so that the camera and microphone rules below judge the
    // same state.
    const CaptureDeviceChoice::InUse inUse{capture.activeVideoDeviceID(), capture.activeAudioDeviceID(),
                                           watch->activeCameraLost(), watch->activeMicLost()};
    if (carries.testFlag(CaptureDeviceWatch::MediaKind::Video)) {
        // A camera gone again from the lists counts as plugged in.
        const CaptureDeviceInfo connected = CaptureDeviceChoice::deviceWithID(capture.videoDevices(), uniqueID).value_or(CaptureDeviceInfo{uniqueID, name});
        if (CaptureDeviceChoice::cameraConnectionCounts(connected, watch->storedDeviceID(CameraStationSettings::desiredCamera.key()), inUse))
            watch->scheduleReconfigure(QStringLiteral("camera ") + name + QStringLiteral(" connected"));
    }
    // A device carrying both kinds can schedule twice in one pass; the second request replaces the
    // first, and its reason is the one logged.
    if (carries.testFlag(CaptureDeviceWatch::MediaKind::Audio)) {
        // The own microphone looked up is that of the camera in use, not of a camera just plugged
        // in. With a built-in camera in use there is none, so while some microphone is in use and
        // not lost, this one counts only if it is the stored choice.
        if (CaptureDeviceChoice::microphoneConnectionCounts(uniqueID, watch->storedDeviceID(CameraStationSettings::desiredMicrophone.key()),
                                                            watch->cameraOwnMicrophone(inUse.cameraID), inUse))
            watch->scheduleReconfigure(QStringLiteral("microphone ") + name + QStringLiteral(" connected"));
    }
}

// Tells the watch's observers, one turn after a reconfiguration task ended
// (when it no longer counts as running), that none is pending any more.
struct ReconfigureEndNotice {
    QPointer<CaptureDeviceWatch> watch;
    explicit ReconfigureEndNotice(QPointer<CaptureDeviceWatch> owner) : watch(std::move(owner)) {}
    // A copy would send the notice a second time from its own destructor.
    ReconfigureEndNotice(const ReconfigureEndNotice &) = delete;
    ReconfigureEndNotice &operator=(const ReconfigureEndNotice &) = delete;
    ~ReconfigureEndNotice()
    {
        if (!watch)
            return;
        // Destroyed while the coroutine is still finishing, when the task may yet count as
        // running, hence the wait of one turn. The watch as context drops the call if it dies
        // first, and the pending test keeps quiet when a newer request has taken over.
        QTimer::singleShot(0, watch.data(), [watch = watch] {
            if (watch && !watch->isReconfigurePending())
                Q_EMIT watch->reconfigureTaskChanged();
        });
    }
};

QCoro::Task<> reconfigureAfterPause(QPointer<CaptureDeviceWatch> watch, Clock *clock, CaptureController *engine,
                                    std::function<QCoro::Task<>()> reconfigure, QString reason, CancelToken token)
{
    // Declared before the first wait, so that cancellation, an early return and a failing hook all
    // send the notice on the way out.
    const ReconfigureEndNotice notice(watch);
    try {
        co_await clock->sleep(kReconfigurePause, token);
    } catch (const CancellationError &) {
        // A newer request, or the watch's end: the checks below stop here.
    }
    // Recording is tested again because it may have begun during the pause. The order matters:
    // with the watch gone or the token cancelled, the engine is not read.
    if (!watch || token.isCancelled() || engine->isRecording())
        co_return;
    Log::shared().info("camera", QStringLiteral("Reconfiguring capture: ") + reason);
    co_await reconfigure();
}

} // namespace

CaptureDeviceWatch::CaptureDeviceWatch(CaptureController &capture, UserDefaults &defaults, Clock &clock,
                                       CameraStatus &cameraStatus, CaptureDeviceMonitor *monitor, Hooks hooks,
                                       QObject *parent)
    : QObject(parent), m_capture(capture), m_defaults(defaults), m_clock(clock), m_cameraStatus(cameraStatus),
      m_monitor(monitor), m_hooks(std::move(hooks))
{
}

CaptureDeviceWatch::~CaptureDeviceWatch()
{
    // Ends a running pause; the coroutine then sees the cancelled token and returns without
    // calling the hook.
    m_reconfigureTask.cancel();
}

void CaptureDeviceWatch::setObservers(QList<QMetaObject::Connection> observers)
{
    // Only going from empty to empty is silent; any other replacement is announced.
    if (m_observers.isEmpty() && observers.isEmpty())
        return;
    m_observers = std::move(observers);
    Q_EMIT observersChanged();
}

void CaptureDeviceWatch::setActiveCameraLost(bool lost)
{
    if (m_activeCameraLost == lost)
        return;
    // Stored before the signal, so that a slot asking back reads the new value.
    m_activeCameraLost = lost;
    Q_EMIT activeCameraLostChanged();
}

void CaptureDeviceWatch::setActiveMicLost(bool lost)
{
    if (m_activeMicLost == lost)
        return;
    m_activeMicLost = lost;
    Q_EMIT activeMicLostChanged();
}

void CaptureDeviceWatch::captureRestarted()
{
    setActiveCameraLost(false);
    setActiveMicLost(false);
}

void CaptureDeviceWatch::publishCameraStatus()
{
    // No active camera, or one missing from the lists, is published as "unavailable". Without an
    // applied configuration, the microphone, size and frame rate are cleared rather than left from
    // the last run.
    const auto camera = CaptureDeviceChoice::deviceWithID(m_capture.videoDevices(), m_capture.activeVideoDeviceID());
    const std::optional<CaptureApplied> applied = m_capture.applied();
    m_cameraStatus.setCameraName(camera ? camera->name : QStringLiteral("unavailable"));
    m_cameraStatus.setDisconnected(false);
    m_cameraStatus.setMicName(applied ? applied->audioDeviceName : std::nullopt);
    m_cameraStatus.setAppliedSize(applied && applied->size ? std::optional<QString>(applied->size->label()) : std::nullopt);
    m_cameraStatus.setAppliedFrameRate(applied && applied->frameRate
                                           ? std::optional<QString>(FrameRates::label(*applied->frameRate) + QStringLiteral(" fps"))
                                           : std::nullopt);
}

void CaptureDeviceWatch::installObservers()
{
    // A second call must not connect again, or each plug event would be handled twice.
    if (!m_observers.isEmpty())
        return;
    CaptureDeviceMonitor *monitor = m_monitor;
    if (!monitor) {
        // Made only when no monitor was passed in, and kept after removeObservers, so a later
        // install uses the same one.
        if (!m_ownMonitor)
            m_ownMonitor = std::make_unique<CaptureDeviceMonitor>();
        monitor = m_ownMonitor.get();
    }
    // `this` as the context: an observer dies with the watch.
    QList<QMetaObject::Connection> observers;
    observers.append(connect(monitor, &CaptureDeviceMonitor::deviceDisconnected, this,
                             [this](const QString &uniqueID, const QString &name) { deviceDisconnected(uniqueID, name); }));
    observers.append(connect(monitor, &CaptureDeviceMonitor::deviceConnected, this,
                             [this](const QString &uniqueID, const QString &name, bool carriesVideo, bool carriesAudio) {
                                 MediaKinds carries;
                                 carries.setFlag(MediaKind::Video, carriesVideo);
                                 carries.setFlag(MediaKind::Audio, carriesAudio);
                                 deviceConnected(uniqueID, name, carries);
                             }));
    setObservers(std::move(observers));
}

void CaptureDeviceWatch::removeObservers()
{
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    setObservers({});
}

void CaptureDeviceWatch::scheduleReconfigure(const QString &reason)
{
    // Compared with the state after the start, so observers hear only of the change to pending.
    // Replacing a request during its pause stays silent, and the end is told by
    // ReconfigureEndNotice.
    const bool wasPending = isReconfigurePending();
    const QPointer<CaptureDeviceWatch> self(this);
    m_reconfigureTask.start([self, clock = &m_clock, engine = &m_capture, reconfigure = m_hooks.reconfigure,
                             reason](CancelToken token) {
        // The lambda is no coroutine itself: it passes its captures by value into the coroutine's
        // frame, where they outlast the lambda. Clock and engine go as pointers and must outlive
        // the task.
        return reconfigureAfterPause(self, clock, engine, reconfigure, reason, std::move(token));
    }, [](std::exception_ptr error) {
        Log::shared().error("camera", QStringLiteral("Reconfiguring capture failed: ") + AsyncTask::describe(error));
    });
    if (!wasPending && isReconfigurePending())
        Q_EMIT reconfigureTaskChanged();
}

void CaptureDeviceWatch::deviceDisconnected(const QString &uniqueID, const QString &name)
{
    // The lists are refreshed even when the device was not in use, so that a later choice does not
    // find it there.
    m_hooks.runFlow([engine = &m_capture](CancelToken) { return engine->refreshDevices(); });
    const bool camera = m_capture.activeVideoDeviceID() == uniqueID;
    const bool microphone = m_capture.activeAudioDeviceID() == uniqueID;
    if (!camera && !microphone) {
        Log::shared().info("camera", QStringLiteral("Device disconnected: ") + name);
        return;
    }
    Log::shared().error("camera", QStringLiteral("Device IN USE disconnected: ") + name);
    m_hooks.showStatus(QStringLiteral("Disconnected: ") + name + QStringLiteral(" — reconnect it to continue"));
    // Tested separately, since one ID may be both the active camera and the active microphone. No
    // reconfiguration is scheduled here; the flag takes effect when the next device connects.
    if (camera) {
        setActiveCameraLost(true);
        m_cameraStatus.setDisconnected(true);
    }
    if (microphone) {
        setActiveMicLost(true);
        m_cameraStatus.setMicName(std::nullopt);
    }
}

void CaptureDeviceWatch::deviceConnected(const QString &uniqueID, const QString &name, MediaKinds carries)
{
    // The flow may outlast the watch, so it holds a guarded pointer instead of `this`.
    m_hooks.runFlow([self = QPointer<CaptureDeviceWatch>(this), engine = &m_capture, uniqueID, name,
                     carries](CancelToken token) {
        return settleConnectedDevice(self, engine, uniqueID, name, carries, std::move(token));
    });
}

std::optional<QString> CaptureDeviceWatch::storedDeviceID(const QString &key) const
{
    const QString stored = m_defaults.stringValue(key);
    // An empty setting stands for the automatic choice, which the connection rules expect as
    // nullopt, not as an empty ID.
    if (stored.isEmpty())
        return std::nullopt;
    return stored;
}

std::optional<QString> CaptureDeviceWatch::desiredCameraID()
{
    // The stored ID is returned without looking for it in the lists, so a chosen camera that is
    // unplugged is still the one asked for.
    if (const auto stored = storedDeviceID(CameraStationSettings::desiredCamera.key()))
        return stored;
    // Under the automatic choice a plugged-in camera wins over a built-in one.
    if (const auto camera = CaptureDeviceChoice::firstExternalCamera(m_capture.videoDevices())) {
        Log::shared().info("camera", QStringLiteral("System Default camera → external ") + camera->name);
        return camera->id;
    }
    return std::nullopt;
}

std::optional<QString> CaptureDeviceWatch::desiredMicrophoneID(const std::optional<QString> &cameraID)
{
    if (const auto stored = storedDeviceID(CameraStationSettings::desiredMicrophone.key()))
        return stored;
    // Depends on the camera passed in, so the camera has to be settled first.
    if (const auto own = cameraOwnMicrophone(cameraID)) {
        Log::shared().info("camera", QStringLiteral("System Default microphone → camera's own ") + own->name);
        return own->id;
    }
    return std::nullopt;
}

std::optional<CaptureDeviceInfo> CaptureDeviceWatch::cameraOwnMicrophone(const std::optional<QString> &cameraID) const
{
    // Searches the lists as the engine holds them now; a microphone plugged in since the last
    // refresh may not be found.
    return CaptureDeviceChoice::ownMicrophone(m_capture.videoDevices(), m_capture.audioDevices(), cameraID);
}

QString CaptureDeviceWatch::capturePreset() const
{
    // Read anew on each call, so a changed setting needs no notice to this class.
    return CaptureDeviceChoice::enginePreset(CameraStationSettings::capturePreset.read(m_defaults));
}

std::optional<double> CaptureDeviceWatch::captureFrameRate() const
{
    return CameraMenuLines::wantedFrameRateValue(m_defaults);
}

} // namespace quil
