#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "QuilPlatform/CaptureDevice.h"

namespace quil {

// Lists cameras (V4L2 capture nodes) and microphones (PulseAudio sources that
// are not monitors), and, when the host asks for them, the virtual camera and
// microphone backed by FFmpeg test sources. Any thread.
class CaptureDeviceDiscovery {
public:
    enum class VirtualDevices { Hidden, Listed };

    // One scan of a media type: its devices and which of them is the default.
    struct Listing {
        std::vector<std::shared_ptr<CaptureDevice>> devices;
        std::shared_ptr<CaptureDevice> defaultDevice; // null when there is no device

        // Null when no listed device has that ID.
        std::shared_ptr<CaptureDevice> deviceWithUniqueID(const QString &uniqueID) const;
    };

    // Blocks: every camera node is opened, a microphone scan may wait seconds
    // for the sound server. Callers on the main thread run it in the background.
    static Listing listing(CaptureDevice::MediaType type, VirtualDevices virtualDevices);
    static std::vector<std::shared_ptr<CaptureDevice>> devices(CaptureDevice::MediaType type, VirtualDevices virtualDevices);
    // Null when no device of that ID exists now.
    static std::shared_ptr<CaptureDevice> deviceWithUniqueID(const QString &uniqueID, VirtualDevices virtualDevices);
    // The first camera; for audio the system's default source. Null when there is none.
    static std::shared_ptr<CaptureDevice> defaultDevice(CaptureDevice::MediaType type, VirtualDevices virtualDevices);

    // Linux asks no one: access is granted when the devices can be opened. True
    // unless capture nodes exist and none of them opens.
    static bool canOpenDevices(CaptureDevice::MediaType type);

    // The word for a media type, as error texts name it ("video", "audio").
    static QString mediaTypeString(CaptureDevice::MediaType type);

    static const QString &virtualCameraID();
    static const QString &virtualMicrophoneID();
};

} // namespace quil
