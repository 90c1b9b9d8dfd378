/*
 * Picks a camera, a microphone and a preset from the lists and names passed in, and decides
 * whether a newly connected device matters. The ID lookup also feeds the search for a camera's own
 * microphone. The two connection tests share one pattern: a chosen ID settles the question alone,
 * and only without one do the devices in use and their lost flags count. Nothing is kept between
 * calls.
 */
#include "CameraStation/CaptureDeviceChoice.h"

#include <utility>

namespace quil {

namespace {

using DeviceType = CaptureDevice::DeviceType;

} // namespace

std::optional<CaptureDeviceInfo> CaptureDeviceChoice::deviceWithID(const QList<CaptureDeviceInfo> &devices,
                                                                   const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const CaptureDeviceInfo &device : devices) {
        if (device.id == *id)
            return device;
    }
    return std::nullopt;
}

std::optional<CaptureDeviceInfo> CaptureDeviceChoice::firstExternalCamera(const QList<CaptureDeviceInfo> &cameras)
{
    for (const CaptureDeviceInfo &camera : cameras) {
        if (camera.deviceType == DeviceType::External)
            return camera;
    }
    return std::nullopt;
}

std::optional<CaptureDeviceInfo> CaptureDeviceChoice::ownMicrophone(const QList<CaptureDeviceInfo> &cameras,
                                                                    const QList<CaptureDeviceInfo> &microphones,
                                                                    const std::optional<QString> &cameraID)
{
    const auto camera = deviceWithID(cameras, cameraID);
    // The lookup gives nothing both for a missing ID and for one not in the list, so this covers
    // both before the type is read.
    if (!camera || camera->deviceType == DeviceType::BuiltInWideAngleCamera)
        return std::nullopt;
    for (const CaptureDeviceInfo &microphone : microphones) {
        if (microphone.name == camera->name)
            return microphone;
    }
    // A second pass, so that an exact name further down still beats an ID match: for camera "Cam",
    // a first microphone with ID "usb-Cam-1" loses to a second one named "Cam".
    for (const CaptureDeviceInfo &microphone : microphones) {
        if (microphone.id.contains(camera->name))
            return microphone;
    }
    return std::nullopt;
}

bool CaptureDeviceChoice::cameraConnectionCounts(const CaptureDeviceInfo &connected, const std::optional<QString> &desiredID,
                                                 const InUse &inUse)
{
    if (desiredID)
        return *desiredID == connected.id;
    return inUse.cameraLost || connected.deviceType != DeviceType::BuiltInWideAngleCamera;
}

bool CaptureDeviceChoice::microphoneConnectionCounts(const QString &connectedID, const std::optional<QString> &desiredID,
                                                     const std::optional<CaptureDeviceInfo> &ownMicrophoneOfCameraInUse,
                                                     const InUse &inUse)
{
    if (desiredID)
        return *desiredID == connectedID;
    // The last test keeps a microphone already in use from counting here; it falls through and
    // counts only if marked lost.
    if (ownMicrophoneOfCameraInUse && ownMicrophoneOfCameraInUse->id == connectedID && inUse.microphoneID != connectedID)
        return true;
    return inUse.microphoneLost || !inUse.microphoneID;
}

QString CaptureDeviceChoice::enginePreset(const QString &storedName)
{
    // The stored names are the original's; the engine knows them by these.
    static const std::pair<const char *, const char *> kPresets[] = {
        {"AVCaptureSessionPreset1280x720", "1280x720"},
        {"AVCaptureSessionPreset1920x1080", "1920x1080"},
        {"AVCaptureSessionPreset3840x2160", "3840x2160"},
        {"AVCaptureSessionPresetMedium", "medium"},
        {"AVCaptureSessionPresetLow", "low"},
    };
    // Names are compared whole, so "AVCaptureSessionPresetHigh", which has no entry, reaches the
    // fallback.
    for (const auto &[name, preset] : kPresets) {
        if (storedName == QLatin1String(name))
            return QString::fromLatin1(preset);
    }
    return QStringLiteral("high");
}

} // namespace quil
