/*
 * Turns back-end scans into shared CaptureDevice objects. Each query scans the hardware afresh,
 * and the descriptions it returns pass through one process-wide registry, so the same unique ID
 * yields the same object from every query. Scanning also picks the default device, which lets
 * listing() give the list and its default from a single scan.
 */
#include "QuilPlatform/CaptureDeviceDiscovery.h"

#include <map>
#include <mutex>

#include "CaptureBackends.h"

namespace quil {

namespace {

using Type = CaptureDevice::MediaType;

// One object per unique ID for the process's life: a device's configuration
// outlives the lists that name it.
std::shared_ptr<CaptureDevice> registered(const CaptureDevice::Description &scan)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<CaptureDevice>> devices;
    std::lock_guard lock(mutex);
    // A new ID gets a null entry here, which the next lines fill. The registry's mutex stays held
    // while updateFromScan takes the device's own, so code holding a device's mutex must not call
    // in here.
    auto &device = devices[scan.uniqueID];
    if (!device)
        device = std::make_shared<CaptureDevice>(scan);
    else
        device->updateFromScan(scan);
    return device;
}

// `defaultID` may be null when the caller needs no default; otherwise it must come in empty,
// because the audio branch reads emptiness as "not found yet". It stays empty when nothing is
// found.
std::vector<CaptureDevice::Description> scan(Type type, CaptureDeviceDiscovery::VirtualDevices virtualDevices, QString *defaultID)
{
    std::vector<CaptureDevice::Description> found;
    if (type == Type::Video) {
        found = capture::scanV4l2Cameras();
        if (virtualDevices == CaptureDeviceDiscovery::VirtualDevices::Listed)
            found.push_back(capture::virtualCameraDescription());
        // The virtual camera is appended last, so it becomes the default only when no V4L2 camera
        // was found.
        if (defaultID && !found.empty())
            *defaultID = found.front().uniqueID;
    } else {
        auto pulse = capture::scanPulseSources();
        found = std::move(pulse.sources);
        if (virtualDevices == CaptureDeviceDiscovery::VirtualDevices::Listed)
            found.push_back(capture::virtualMicrophoneDescription());
        if (defaultID) {
            for (const auto &source : found) {
                if (source.uniqueID == pulse.defaultSourceName)
                    *defaultID = source.uniqueID;
            }
            // The server's default may name a source that is not in the list, such as a monitor;
            // the first source then stands in.
            if (defaultID->isEmpty() && !found.empty())
                *defaultID = found.front().uniqueID;
        }
    }
    return found;
}

} // namespace

CaptureDeviceDiscovery::Listing CaptureDeviceDiscovery::listing(Type type, VirtualDevices virtualDevices)
{
    Listing result;
    QString defaultID;
    for (const auto &description : scan(type, virtualDevices, &defaultID)) {
        result.devices.push_back(registered(description));
        // With no devices the loop does not run and defaultDevice keeps its initial value.
        if (description.uniqueID == defaultID)
            result.defaultDevice = result.devices.back();
    }
    return result;
}

// Searches the devices already listed, without a new scan.
std::shared_ptr<CaptureDevice> CaptureDeviceDiscovery::Listing::deviceWithUniqueID(const QString &uniqueID) const
{
    for (const auto &device : devices) {
        if (device->uniqueID() == uniqueID)
            return device;
    }
    return nullptr;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDeviceDiscovery::devices(Type type, VirtualDevices virtualDevices)
{
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    for (const auto &description : scan(type, virtualDevices, nullptr))
        devices.push_back(registered(description));
    return devices;
}

std::shared_ptr<CaptureDevice> CaptureDeviceDiscovery::deviceWithUniqueID(const QString &uniqueID, VirtualDevices virtualDevices)
{
    for (Type type : {Type::Video, Type::Audio}) {
        // Audio is scanned only when no camera matched, and only the matching description reaches
        // the registry.
        for (const auto &description : scan(type, virtualDevices, nullptr)) {
            if (description.uniqueID == uniqueID)
                return registered(description);
        }
    }
    return nullptr;
}

std::shared_ptr<CaptureDevice> CaptureDeviceDiscovery::defaultDevice(Type type, VirtualDevices virtualDevices)
{
    QString defaultID;
    for (const auto &description : scan(type, virtualDevices, &defaultID)) {
        if (description.uniqueID == defaultID)
            return registered(description);
    }
    return nullptr;
}

bool CaptureDeviceDiscovery::canOpenDevices(Type type)
{
    // PulseAudio serves every client of the user's session; a refused
    // connection shows up as a microphone that cannot be used.
    return type == Type::Audio || !capture::v4l2AccessDenied();
}

QString CaptureDeviceDiscovery::mediaTypeString(Type type)
{
    return type == Type::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

const QString &CaptureDeviceDiscovery::virtualCameraID()
{
    static const QString id = QStringLiteral("quil-virtual-camera");
    return id;
}

const QString &CaptureDeviceDiscovery::virtualMicrophoneID()
{
    static const QString id = QStringLiteral("quil-virtual-microphone");
    return id;
}

} // namespace quil
