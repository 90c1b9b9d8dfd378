#pragma once

// The device back ends behind CaptureDeviceDiscovery. Private to QuilPlatformCapture.

#include <QString>

#include <optional>
#include <vector>

#include "QuilPlatform/CaptureDevice.h"

namespace quil::capture {

// Every V4L2 node that can capture video, in node order.
std::vector<CaptureDevice::Description> scanV4l2Cameras();
// Where the camera of a V4L2 node sits, from the "removable" attribute of the
// nearest device above it in sysfs: "fixed" is built in; "removable", "unknown"
// or no attribute at all count as plugged in.
CaptureDevice::DeviceType v4l2CameraType(const QString &node, const QString &sysfsRoot = QStringLiteral("/sys"));
CaptureDevice::DeviceType cameraTypeForRemovable(const QString &removable);
// True when /dev has capture nodes and none of them opens for reading and writing.
bool v4l2AccessDenied();
// True while the node still answers as a capture device.
bool v4l2NodePresent(const QString &node);

struct PulseSources {
    std::vector<CaptureDevice::Description> sources; // not monitors, in server order
    QString defaultSourceName;
};
// Empty when no PulseAudio server answers.
PulseSources scanPulseSources();

CaptureDevice::Description virtualCameraDescription();
CaptureDevice::Description virtualMicrophoneDescription();

// The lavfi graph text that plays the virtual camera in `format` at `frameDuration`.
QString virtualCameraGraph(const CaptureDeviceFormat &format, MediaTime frameDuration);
QString virtualMicrophoneGraph();

} // namespace quil::capture
