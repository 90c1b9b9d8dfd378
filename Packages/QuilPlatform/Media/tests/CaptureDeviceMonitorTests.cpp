// The monitor's per-device reports, driven by a scan the test controls: no
// hardware is needed, and the system's own events play no part.
#include <QuilPlatform/CaptureDeviceMonitor.h>

#include <QuilTestSupport/WaitFor.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace quil;
using quil::test::waitFor;
using Device = CaptureDeviceMonitor::Device;
using MediaType = CaptureDevice::MediaType;

namespace {

// What the machine has now, per media type; scans may run on any thread.
struct FakeDevices {
    // Guards the two lists; the counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<Device> cameras;
    std::vector<Device> microphones;
    std::atomic<int> scans{0};
    std::atomic<int> videoRunning{0};
    // High-water mark of videoRunning: above 1 means two video scans overlapped.
    std::atomic<int> mostVideoAtOnce{0};

    void set(MediaType type, std::vector<Device> devices)
    {
        std::lock_guard lock(mutex);
        (type == MediaType::Video ? cameras : microphones) = std::move(devices);
    }

    CaptureDeviceMonitor::Scan scan()
    {
        // The returned function holds a plain pointer to this object, so the tests declare
        // FakeDevices before the monitor.
        return [this](MediaType type) {
            // Audio scans count as 0 and so can never raise the mark.
            const int now = type == MediaType::Video ? ++videoRunning : 0;
            int most = mostVideoAtOnce.load();
            // A failed exchange reloads most, so the loop stops once another thread has stored a
            // mark at least as high.
            while (now > most && !mostVideoAtOnce.compare_exchange_weak(most, now)) {
            }
            ++scans;
            std::vector<Device> found;
            {
                std::lock_guard lock(mutex);
                found = type == MediaType::Video ? cameras : microphones;
            }
            if (type == MediaType::Video)
                --videoRunning;
            return found;
        };
    }
};

const Device kBuiltIn{QStringLiteral("cam-1"), QStringLiteral("Integrated Camera"), true, false};
const Device kWebcam{QStringLiteral("cam-2"), QStringLiteral("USB Webcam"), true, false};
// Shares its name with the webcam, so only the ID and the two flags tell them apart.
const Device kWebcamMic{QStringLiteral("mic-2"), QStringLiteral("USB Webcam"), false, true};

} // namespace

TEST(CaptureDeviceMonitor, ReportsEachDeviceThatComesAndGoesButNotThoseOfTheFirstScan)
{
    FakeDevices devices;
    devices.set(MediaType::Video, {kBuiltIn});
    CaptureDeviceMonitor monitor(devices.scan());
    QSignalSpy connected(&monitor, &CaptureDeviceMonitor::deviceConnected);
    QSignalSpy disconnected(&monitor, &CaptureDeviceMonitor::deviceDisconnected);
    // The first scan must finish before the devices change, or the webcam could become part of the
    // baseline and go unreported.
    ASSERT_TRUE(waitFor([&] { return !monitor.isScanning(); }));

    devices.set(MediaType::Video, {kBuiltIn, kWebcam});
    devices.set(MediaType::Audio, {kWebcamMic});
    monitor.rescan(MediaType::Video);
    monitor.rescan(MediaType::Audio);
    ASSERT_TRUE(waitFor([&] { return connected.count() == 2; }));
    // The signal carries ID, name, then the video and audio flags.
    QList<QList<QVariant>> expected{
        {kWebcam.uniqueID, kWebcam.name, true, false},
        {kWebcamMic.uniqueID, kWebcamMic.name, false, true},
    };
    // The two types scan side by side, so their reports may come in either order.
    EXPECT_TRUE(connected.contains(expected[0]));
    EXPECT_TRUE(connected.contains(expected[1]));
    EXPECT_EQ(disconnected.count(), 0);

    devices.set(MediaType::Video, {kWebcam});
    monitor.rescan(MediaType::Video);
    ASSERT_TRUE(waitFor([&] { return disconnected.count() == 1; }));
    // A disconnect report carries just ID and name.
    EXPECT_EQ(disconnected.at(0), (QList<QVariant>{kBuiltIn.uniqueID, kBuiltIn.name}));
    ASSERT_TRUE(waitFor([&] { return !monitor.isScanning(); }));
    // Still two: the webcam found again by the third video scan is not reported a second time.
    EXPECT_EQ(connected.count(), 2);
}

TEST(CaptureDeviceMonitor, ChangesDuringAScanLeadToOneMoreScanNeverToOverlappingOnes)
{
    FakeDevices devices;
    CaptureDeviceMonitor monitor(devices.scan());
    QSignalSpy connected(&monitor, &CaptureDeviceMonitor::deviceConnected);
    ASSERT_TRUE(waitFor([&] { return !monitor.isScanning(); }));
    // The monitor's initial scans raise the counter too, so the test compares against this value.
    const int scansBefore = devices.scans.load();

    devices.set(MediaType::Video, {kWebcam});
    for (int i = 0; i < 5; ++i)
        monitor.rescan(MediaType::Video);
    ASSERT_TRUE(waitFor([&] { return !monitor.isScanning(); }));

    // Five requests may cost two scans at most: one that is running and one more for whatever
    // arrived meanwhile.
    EXPECT_LE(devices.scans.load() - scansBefore, 2);
    // Exactly 1 also shows that a video scan did run.
    EXPECT_EQ(devices.mostVideoAtOnce.load(), 1);
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(connected.at(0).at(0).toString(), kWebcam.uniqueID);
}

TEST(CaptureDeviceMonitor, AReceiverMayDestroyTheMonitor)
{
    FakeDevices devices;
    // On the heap because the receiver deletes it in the middle of a report.
    auto *monitor = new CaptureDeviceMonitor(devices.scan());
    ASSERT_TRUE(waitFor([&] { return !monitor->isScanning(); }));
    int reports = 0;
    QObject::connect(monitor, &CaptureDeviceMonitor::deviceConnected, [&] {
        ++reports;
        delete monitor;
    });
    // Two new cameras make two reports due, so the first receiver destroys the monitor while
    // another is outstanding.
    devices.set(MediaType::Video, {kBuiltIn, kWebcam});
    monitor->rescan(MediaType::Video);
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    // Gives a leftover queued report the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
}
