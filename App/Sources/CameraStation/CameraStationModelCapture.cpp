#include "CameraStation/CameraStationModel.h"

#include "CameraStation/CaptureDeviceChoice.h"
#include "Common/CameraMenuLines.h"
#include "Common/CameraStatus.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/CaptureError.h>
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

constexpr std::chrono::milliseconds kReconfigurePause = 800ms;

// The text of a failed configuration, as the status shows it.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureError &error) {
        return error.text();
    } catch (const PlatformError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// What the tray panel shows of the capture now in force.
void publishCameraStatus(CameraStationModel &model)
{
    const CaptureController &capture = model.capture();
    CameraStatus &status = model.cameraStatus();
    const auto camera = CaptureDeviceChoice::deviceWithID(capture.videoDevices(), capture.activeVideoDeviceID());
    const std::optional<CaptureApplied> applied = capture.applied();
    status.setCameraName(camera ? camera->name : QStringLiteral("unavailable"));
    status.setDisconnected(false);
    status.setMicName(applied ? applied->audioDeviceName : std::nullopt);
    status.setAppliedSize(applied && applied->size ? std::optional<QString>(applied->size->label()) : std::nullopt);
    status.setAppliedFrameRate(applied && applied->frameRate
                                   ? std::optional<QString>(FrameRates::label(*applied->frameRate) + QStringLiteral(" fps"))
                                   : std::nullopt);
}

// Refreshes the engine's lists first, so that a camera's own microphone that
// came with it is among them, then applies the connection rules.
QCoro::Task<> settleConnectedDevice(QPointer<CameraStationModel> model, QString uniqueID, QString name,
                                    CameraStationModel::MediaKinds carries, CancelToken token)
{
    co_await model->capture().refreshDevices();
    if (!model || token.isCancelled())
        co_return;
    Log::shared().info("camera", QStringLiteral("Device connected: ") + name);
    const CaptureController &capture = model->capture();
    if (capture.isRecording())
        co_return;

    const CaptureDeviceChoice::InUse inUse{capture.activeVideoDeviceID(), capture.activeAudioDeviceID(),
                                           model->activeCameraLost(), model->activeMicLost()};
    if (carries.testFlag(CameraStationModel::MediaKind::Video)) {
        // A camera gone again from the lists counts as plugged in.
        const CaptureDeviceInfo connected = CaptureDeviceChoice::deviceWithID(capture.videoDevices(), uniqueID).value_or(CaptureDeviceInfo{uniqueID, name});
        if (CaptureDeviceChoice::cameraConnectionCounts(connected, model->storedDeviceID(CameraStationSettings::desiredCamera.key()), inUse))
            model->scheduleReconfigure(QStringLiteral("camera ") + name + QStringLiteral(" connected"));
    }
    if (carries.testFlag(CameraStationModel::MediaKind::Audio)) {
        if (CaptureDeviceChoice::microphoneConnectionCounts(uniqueID, model->storedDeviceID(CameraStationSettings::desiredMicrophone.key()),
                                                            model->cameraOwnMicrophone(inUse.cameraID), inUse))
            model->scheduleReconfigure(QStringLiteral("microphone ") + name + QStringLiteral(" connected"));
    }
}

// Tells the model's observers, one turn after a reconfiguration task ended
// (when it no longer counts as running), that none is pending any more.
struct ReconfigureEndNotice {
    QPointer<CameraStationModel> model;
    explicit ReconfigureEndNotice(QPointer<CameraStationModel> owner) : model(std::move(owner)) {}
    ReconfigureEndNotice(const ReconfigureEndNotice &) = delete;
    ReconfigureEndNotice &operator=(const ReconfigureEndNotice &) = delete;
    ~ReconfigureEndNotice()
    {
        if (!model)
            return;
        QTimer::singleShot(0, model.data(), [model = model] {
            if (model && !model->isReconfigurePending())
                Q_EMIT model->reconfigureTaskChanged();
        });
    }
};

QCoro::Task<> reconfigureAfterPause(QPointer<CameraStationModel> model, QString reason, CancelToken token)
{
    const ReconfigureEndNotice notice(model);
    try {
        co_await model->clock().sleep(kReconfigurePause, token);
    } catch (const CancellationError &) {
        // A newer request, or the model's end: the checks below stop here.
    }
    if (!model || token.isCancelled() || model->capture().isRecording())
        co_return;
    Log::shared().info("camera", QStringLiteral("Reconfiguring capture: ") + reason);
    co_await model->configureAndStartCapture();
}

} // namespace

QCoro::Task<> CameraStationModel::configureAndStartCapture()
{
    const QPointer<CameraStationModel> self(this);
    // The automatic choices pick from the engine's lists; they must be fresh.
    try {
        co_await capture().refreshDevices();
    } catch (const CancellationError &) {
        co_return; // the engine went with the model
    }
    if (!self)
        co_return;
    const std::optional<QString> cameraID = desiredCameraID();
    const std::optional<QString> microphoneID = desiredMicrophoneID(cameraID);
    const QString preset = capturePreset();
    const std::optional<CaptureSize> size = CameraMenuLines::wantedSizeValue(defaults());
    const std::optional<double> frameRate = captureFrameRate();

    std::exception_ptr failure;
    try {
        co_await capture().configure(cameraID, microphoneID, preset, size, frameRate);
    } catch (const CancellationError &) {
        co_return; // the engine went with the model
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setStatusText(QStringLiteral("Camera unavailable: ") + failureText(failure));
        publishCameraStatus(*this);
        co_return;
    }

    co_await capture().start();
    if (!self)
        co_return;
    setActiveCameraLost(false);
    setActiveMicLost(false);
    const std::optional<CaptureApplied> applied = capture().applied();
    if (applied) {
        Log::shared().info("camera", QStringLiteral("Capture: ") + applied->summary());
        if (!applied->warnings.isEmpty())
            Log::shared().error("camera", QStringLiteral("Capture not as asked: ") + applied->warnings.join(QStringLiteral("; ")));
    }
    QString status = systemReadyMessage(defaults());
    if (!applied || !applied->audioDeviceName)
        status += QStringLiteral(" — NO MICROPHONE, recording without sound");
    setStatusText(status);
    publishCameraStatus(*this);
}

void CameraStationModel::installDeviceObservers()
{
    if (!m_deviceObservers.isEmpty())
        return;
    CaptureDeviceMonitor *monitor = m_deviceMonitor;
    if (!monitor) {
        if (!m_ownDeviceMonitor)
            m_ownDeviceMonitor = std::make_unique<CaptureDeviceMonitor>();
        monitor = m_ownDeviceMonitor.get();
    }
    // `this` as the context: an observer dies with the model.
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
    setDeviceObservers(std::move(observers));
}

void CameraStationModel::scheduleReconfigure(const QString &reason)
{
    const bool wasPending = isReconfigurePending();
    const QPointer<CameraStationModel> self(this);
    m_reconfigureTask.start([self, reason](CancelToken token) {
        return reconfigureAfterPause(self, reason, std::move(token));
    }, [](std::exception_ptr error) {
        Log::shared().error("camera", QStringLiteral("Reconfiguring capture failed: ") + AsyncTask::describe(error));
    });
    if (!wasPending && isReconfigurePending())
        Q_EMIT reconfigureTaskChanged();
}

void CameraStationModel::deviceDisconnected(const QString &uniqueID, const QString &name)
{
    startFlow([this](CancelToken) { return capture().refreshDevices(); });
    const bool camera = capture().activeVideoDeviceID() == uniqueID;
    const bool microphone = capture().activeAudioDeviceID() == uniqueID;
    if (!camera && !microphone) {
        Log::shared().info("camera", QStringLiteral("Device disconnected: ") + name);
        return;
    }
    Log::shared().error("camera", QStringLiteral("Device IN USE disconnected: ") + name);
    setStatusText(QStringLiteral("Disconnected: ") + name + QStringLiteral(" — reconnect it to continue"));
    if (camera) {
        setActiveCameraLost(true);
        cameraStatus().setDisconnected(true);
    }
    if (microphone) {
        setActiveMicLost(true);
        cameraStatus().setMicName(std::nullopt);
    }
}

void CameraStationModel::deviceConnected(const QString &uniqueID, const QString &name, MediaKinds carries)
{
    startFlow([self = QPointer<CameraStationModel>(this), uniqueID, name, carries](CancelToken token) {
        return settleConnectedDevice(self, uniqueID, name, carries, std::move(token));
    });
}

std::optional<QString> CameraStationModel::storedDeviceID(const QString &key) const
{
    const QString stored = defaults().stringValue(key);
    if (stored.isEmpty())
        return std::nullopt;
    return stored;
}

std::optional<QString> CameraStationModel::desiredCameraID()
{
    if (const auto stored = storedDeviceID(CameraStationSettings::desiredCamera.key()))
        return stored;
    // Under the automatic choice a plugged-in camera wins over a built-in one.
    if (const auto camera = CaptureDeviceChoice::firstExternalCamera(capture().videoDevices())) {
        Log::shared().info("camera", QStringLiteral("System Default camera → external ") + camera->name);
        return camera->id;
    }
    return std::nullopt;
}

std::optional<QString> CameraStationModel::desiredMicrophoneID(const std::optional<QString> &cameraID)
{
    if (const auto stored = storedDeviceID(CameraStationSettings::desiredMicrophone.key()))
        return stored;
    if (const auto own = cameraOwnMicrophone(cameraID)) {
        Log::shared().info("camera", QStringLiteral("System Default microphone → camera's own ") + own->name);
        return own->id;
    }
    return std::nullopt;
}

std::optional<CaptureDeviceInfo> CameraStationModel::cameraOwnMicrophone(const std::optional<QString> &cameraID) const
{
    return CaptureDeviceChoice::ownMicrophone(capture().videoDevices(), capture().audioDevices(), cameraID);
}

QString CameraStationModel::capturePreset() const
{
    return CaptureDeviceChoice::enginePreset(CameraStationSettings::capturePreset.read(defaults()));
}

std::optional<double> CameraStationModel::captureFrameRate() const
{
    return CameraMenuLines::wantedFrameRateValue(defaults());
}

void CameraStationModel::removeKeyMonitor()
{
    setKeyMonitor(nullptr);
}

} // namespace quil
