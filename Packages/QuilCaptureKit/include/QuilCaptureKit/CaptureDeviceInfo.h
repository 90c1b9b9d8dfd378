#pragma once

#include <QHashFunctions>
#include <QString>

#include <QuilPlatform/CaptureDevice.h>

namespace quil {

// Names one capture device: its unique ID (what hosts store), its display
// name and whether it is a built-in camera, a plugged-in one or a microphone.
struct CaptureDeviceInfo {
    QString id;
    QString name;
    CaptureDevice::DeviceType deviceType = CaptureDevice::DeviceType::External;

    bool operator==(const CaptureDeviceInfo &) const = default;
};

inline size_t qHash(const CaptureDeviceInfo &info, size_t seed = 0)
{
    return qHashMulti(seed, info.id, info.name, int(info.deviceType));
}

} // namespace quil
