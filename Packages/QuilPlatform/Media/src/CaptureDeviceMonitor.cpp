/*
 * Reports devices that come and go by comparing each scan with the one before it. Video and audio
 * each have their own Watch and are scanned independently: rescan() starts a job on the thread
 * pool, its answer is posted to the main thread, and scanEnded() stores it and emits the
 * differences. The Watch state has no lock, so rescan() belongs on the main thread too.
 */
#include "QuilPlatform/CaptureDeviceMonitor.h"

#include "QuilPlatform/Async.h"
#include "QuilPlatform/CaptureDeviceDiscovery.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "CaptureMonitorBackends.h"

namespace quil {

namespace {

using MediaType = CaptureDevice::MediaType;
using Device = CaptureDeviceMonitor::Device;

bool listsID(const std::vector<Device> &devices, const QString &uniqueID)
{
    return std::any_of(devices.begin(), devices.end(), [&](const Device &device) { return device.uniqueID == uniqueID; });
}

} // namespace

// The delegated constructor has already started the first scans when the system watchers are
// attached.
CaptureDeviceMonitor::CaptureDeviceMonitor(QObject *parent) : CaptureDeviceMonitor(&CaptureDeviceMonitor::systemScan, parent)
{
    capture::watchUdevVideoDevices(this, [this] {
        Q_EMIT videoDevicesChanged();
        rescan(MediaType::Video);
    });
    capture::watchPulseSources(this, [this] {
        Q_EMIT audioDevicesChanged();
        rescan(MediaType::Audio);
    });
}

CaptureDeviceMonitor::CaptureDeviceMonitor(Scan scan, QObject *parent) : QObject(parent), m_scan(std::move(scan))
{
    rescan(MediaType::Video);
    rescan(MediaType::Audio);
}

CaptureDeviceMonitor::~CaptureDeviceMonitor() = default;

void CaptureDeviceMonitor::rescan(MediaType type)
{
    Watch &watch = watchOf(type);
    if (watch.scanning) {
        // The running scan may already have passed the place that changed, so one more follows it;
        // however many requests arrive meanwhile, they share that one.
        watch.again = true;
        return;
    }
    startScan(type);
}

bool CaptureDeviceMonitor::isScanning() const
{
    return m_video.scanning || m_audio.scanning;
}

std::vector<Device> CaptureDeviceMonitor::systemScan(MediaType type)
{
    std::vector<Device> found;
    // Virtual devices are left out, so they are never reported as connected or disconnected.
    for (const auto &device : CaptureDeviceDiscovery::devices(type, CaptureDeviceDiscovery::VirtualDevices::Hidden))
        found.push_back({device->uniqueID(), device->localizedName(), type == MediaType::Video, type == MediaType::Audio});
    return found;
}

CaptureDeviceMonitor::Watch &CaptureDeviceMonitor::watchOf(MediaType type)
{
    return type == MediaType::Video ? m_video : m_audio;
}

const CaptureDeviceMonitor::Watch &CaptureDeviceMonitor::watchOf(MediaType type) const
{
    return type == MediaType::Video ? m_video : m_audio;
}

void CaptureDeviceMonitor::startScan(MediaType type)
{
    Watch &watch = watchOf(type);
    watch.scanning = true;
    watch.again = false;
    // A job that posts its answer back rather than an awaited flow: a monitor
    // destroyed during a scan (or a process that ends during one) leaves no
    // suspended flow behind, only an answer that finds no receiver.
    QThreadPool::globalInstance()->start([scan = m_scan, type, self = QPointer<CaptureDeviceMonitor>(this)] {
        std::vector<Device> found = scan(type);
        runOnMain([self, type, found = std::move(found)]() mutable {
            if (self)
                self->scanEnded(type, std::move(found));
        });
    });
}

void CaptureDeviceMonitor::scanEnded(MediaType type, std::vector<Device> found)
{
    Watch &watch = watchOf(type);
    // The state is settled before any signal goes out, so a receiver that calls rescan() starts a
    // new scan. The first scan finds no earlier list and only sets the baseline, without signals.
    const std::optional<std::vector<Device>> before = std::exchange(watch.known, found);
    const bool again = std::exchange(watch.again, false);
    watch.scanning = false;
    const QPointer<CaptureDeviceMonitor> self(this);
    if (before)
        report(*before, found);
    // A receiver may have destroyed the monitor, or asked for a scan itself.
    if (self && again && !watchOf(type).scanning)
        startScan(type);
}

// Devices match by unique ID alone, so a changed name is not reported. Going from {1, 2} to {2, 3}
// emits disconnected for 1, then connected for 3.
void CaptureDeviceMonitor::report(const std::vector<Device> &before, const std::vector<Device> &after)
{
    const QPointer<CaptureDeviceMonitor> self(this);
    for (const Device &device : before) {
        if (!listsID(after, device.uniqueID))
            Q_EMIT deviceDisconnected(device.uniqueID, device.name);
        // A receiver may destroy the monitor, after which no further signal may be emitted from
        // it.
        if (!self)
            return;
    }
    for (const Device &device : after) {
        if (!listsID(before, device.uniqueID))
            Q_EMIT deviceConnected(device.uniqueID, device.name, device.carriesVideo, device.carriesAudio);
        if (!self)
            return;
    }
}

} // namespace quil
