#include "QuilPlatform/CaptureDeviceMonitor.h"

#include "CaptureMonitorBackends.h"

namespace quil {

CaptureDeviceMonitor::CaptureDeviceMonitor(QObject *parent) : QObject(parent)
{
    capture::watchUdevVideoDevices(this, [this] { Q_EMIT videoDevicesChanged(); });
    capture::watchPulseSources(this, [this] { Q_EMIT audioDevicesChanged(); });
}

} // namespace quil
