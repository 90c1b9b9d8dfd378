#include "CameraStation/CameraStationModel.h"

#include <QuilPlatform/CaptureDevice.h>

namespace quil {

QCoro::Task<> CameraStationModel::configureAndStartCapture()
{
    co_return;
}

void CameraStationModel::installDeviceObservers()
{
}

void CameraStationModel::scheduleReconfigure(const QString &)
{
}

void CameraStationModel::deviceDisconnected(const QString &, const QString &)
{
}

void CameraStationModel::deviceConnected(const QString &, const QString &, MediaKinds)
{
}

std::optional<QString> CameraStationModel::storedDeviceID(const QString &) const
{
    return std::nullopt;
}

std::optional<QString> CameraStationModel::desiredCameraID()
{
    return std::nullopt;
}

std::optional<QString> CameraStationModel::desiredMicrophoneID(const std::optional<QString> &)
{
    return std::nullopt;
}

std::shared_ptr<CaptureDevice> CameraStationModel::cameraOwnMicrophone(const std::optional<QString> &) const
{
    return nullptr;
}

QString CameraStationModel::capturePreset() const
{
    return QStringLiteral("AVCaptureSessionPresetHigh");
}

std::optional<double> CameraStationModel::captureFrameRate() const
{
    return std::nullopt;
}

void CameraStationModel::removeKeyMonitor()
{
}

} // namespace quil
