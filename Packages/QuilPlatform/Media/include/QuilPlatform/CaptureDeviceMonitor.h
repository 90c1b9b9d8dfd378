#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "QuilPlatform/CaptureDevice.h"

namespace quil {

// Tells when cameras or microphones come and go: udev events of the
// video4linux subsystem and PulseAudio source events say that something
// changed; a scan of that media type, off the main thread, compared with the
// one before, says which device was connected or disconnected. The first scan
// of each type only sets what is known and reports nothing. Scans of one type
// never overlap: changes during a scan lead to one more scan after it.
//
// Lives on the thread that made it (the main thread); signals arrive there.
class CaptureDeviceMonitor : public QObject {
    Q_OBJECT
public:
    // A device as one scan lists it.
    struct Device {
        QString uniqueID;
        QString name;
        bool carriesVideo = false;
        bool carriesAudio = false;
        bool operator==(const Device &) const = default;
    };
    // Lists the devices of one media type now. Blocks; called off the main thread.
    using Scan = std::function<std::vector<Device>(CaptureDevice::MediaType)>;

    // Watches the system's devices: udev, PulseAudio and the discovery's scans.
    explicit CaptureDeviceMonitor(QObject *parent = nullptr);
    // Watches no system events: each rescan() runs `scan` (tests, and hosts
    // with a source of their own).
    explicit CaptureDeviceMonitor(Scan scan, QObject *parent = nullptr);
    ~CaptureDeviceMonitor() override;

    // Scans the media type again (after the one running, if any) and reports
    // the difference.
    void rescan(CaptureDevice::MediaType type);
    // True while a scan of either type runs or waits to run.
    bool isScanning() const;

    // The scan the system monitor uses: the discovery's devices, virtual ones left out.
    static std::vector<Device> systemScan(CaptureDevice::MediaType type);

Q_SIGNALS:
    void videoDevicesChanged();
    void audioDevicesChanged();
    void deviceConnected(const QString &uniqueID, const QString &name, bool carriesVideo, bool carriesAudio);
    void deviceDisconnected(const QString &uniqueID, const QString &name);

private:
    struct Watch {
        std::optional<std::vector<Device>> known; // none until the first scan ended
        bool scanning = false;
        bool again = false;
    };

    Watch &watchOf(CaptureDevice::MediaType type);
    const Watch &watchOf(CaptureDevice::MediaType type) const;
    void startScan(CaptureDevice::MediaType type);
    void scanEnded(CaptureDevice::MediaType type, std::vector<Device> found);
    void report(const std::vector<Device> &before, const std::vector<Device> &after);

    Scan m_scan;
    Watch m_video;
    Watch m_audio;
};

} // namespace quil
