/*
 * Brings the camera up: refreshes the engine's device lists, picks devices and format from the
 * settings, configures, starts and reports the outcome in the status text. The model may be
 * destroyed during each co_await, so a QPointer is checked before members are touched again. A
 * failed configuration ends the run with an error status, a cancellation ends it silently.
 */
#include "CameraStation/CameraStationModel.h"

#include "Common/CameraMenuLines.h"

#include <QuilCaptureKit/CaptureError.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/PlatformError.h>

#include <QPointer>

namespace quil {

namespace {

// The text of a failed configuration, as the status shows it.
QString failureText(const std::exception_ptr &failure)
{
    // The pointer hides the exception's type, so it is rethrown to let the handlers choose. It
    // must not be null.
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
    // The microphone choice depends on the camera chosen just before it.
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
        // Kept until after the check of self, because showing the failure touches the model too.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setStatusText(QStringLiteral("Camera unavailable: ") + failureText(failure));
        m_devices.publishCameraStatus();
        co_return;
    }

    co_await capture().start();
    if (!self)
        co_return;
    m_devices.captureRestarted();
    const std::optional<CaptureApplied> applied = capture().applied();
    if (applied) {
        Log::shared().info("camera", QStringLiteral("Capture: ") + applied->summary());
        if (!applied->warnings.isEmpty())
            Log::shared().error("camera", QStringLiteral("Capture not as asked: ") + applied->warnings.join(QStringLiteral("; ")));
    }
    QString status = systemReadyMessage(defaults());
    // A missing microphone does not stop the capture; the operator is only told that takes will be
    // silent.
    if (!applied || !applied->audioDeviceName)
        status += QStringLiteral(" — NO MICROPHONE, recording without sound");
    setStatusText(status);
    m_devices.publishCameraStatus();
}

} // namespace quil
