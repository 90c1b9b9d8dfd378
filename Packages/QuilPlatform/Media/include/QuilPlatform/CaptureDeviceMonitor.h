#pragma once

#include <QObject>

namespace quil {

// Tells when cameras or microphones come and go: udev events of the
// video4linux subsystem and PulseAudio source events. Lives on the thread that
// made it (the main thread); signals arrive there.
class CaptureDeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit CaptureDeviceMonitor(QObject *parent = nullptr);

Q_SIGNALS:
    void videoDevicesChanged();
    void audioDevicesChanged();
};

} // namespace quil
