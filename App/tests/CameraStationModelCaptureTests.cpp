// Capture configuration and device changes: the choice rules as tables, then
// the model on the real capture engine with the virtual camera, a device
// monitor fed by the test and a manual clock for the pause before a
// reconfiguration.
#include "StationFixture.h"

#include "CameraStation/CaptureDeviceChoice.h"
#include "Common/CameraMenuLines.h"

#include <QuilPlatform/CaptureDeviceMonitor.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using DeviceType = CaptureDevice::DeviceType;
using InUse = CaptureDeviceChoice::InUse;

namespace {

// The names and IDs are built so that each pairing rule can be tested alone. kWebcamMicByName
// shares the name "C920" with kWebcam but has no trace of it in its ID, while kCam2MicByID holds
// "Cam Two" in its ID under the unrelated name "USB Audio". kBoardMic matches no camera here by
// either rule.
const CaptureDeviceInfo kBuiltIn{QStringLiteral("cam-builtin"), QStringLiteral("Integrated Camera"),
                                 DeviceType::BuiltInWideAngleCamera};
const CaptureDeviceInfo kWebcam{QStringLiteral("usb-Logi_C920"), QStringLiteral("C920"), DeviceType::External};
const CaptureDeviceInfo kOtherWebcam{QStringLiteral("usb-Cam2"), QStringLiteral("Cam Two"), DeviceType::External};
const CaptureDeviceInfo kBoardMic{QStringLiteral("alsa_input.pci"), QStringLiteral("Built-in Audio"), DeviceType::Microphone};
const CaptureDeviceInfo kWebcamMicByName{QStringLiteral("alsa_input.usb-046d"), QStringLiteral("C920"), DeviceType::Microphone};
const CaptureDeviceInfo kCam2MicByID{QStringLiteral("alsa_input.usb-Cam Two-00"), QStringLiteral("USB Audio"),
                                     DeviceType::Microphone};

const QString kVirtualCamera = CaptureDeviceDiscovery::virtualCameraID();
const QString kVirtualMicrophone = CaptureDeviceDiscovery::virtualMicrophoneID();

// The devices the test's monitor scans; any thread.
struct PluggedDevices {
    // Guards both lists, because a test replaces them while the monitor may be reading them on
    // another thread.
    std::mutex mutex;
    std::vector<CaptureDeviceMonitor::Device> video;
    std::vector<CaptureDeviceMonitor::Device> audio;

    // Replaces the whole camera list and tells nobody. A test has to call rescan() on the monitor
    // afterwards before the change can be noticed.
    void set(std::vector<CaptureDeviceMonitor::Device> cameras)
    {
        std::lock_guard lock(mutex);
        video = std::move(cameras);
    }
    // The returned function keeps a pointer to this object, so the object must outlive the monitor
    // that holds the function. It returns a copy of the list made under the lock, so the caller
    // can use it freely after set() has changed the original.
    CaptureDeviceMonitor::Scan scan()
    {
        return [this](CaptureDevice::MediaType type) {
            std::lock_guard lock(mutex);
            return type == CaptureDevice::MediaType::Video ? video : audio;
        };
    }
};

// A station whose model hears of devices from a monitor the test feeds.
struct DeviceStation {
    // Members are destroyed in reverse order, so this list must stay declared first: the monitor's
    // scan function reads it until the monitor is gone.
    PluggedDevices plugged;
    std::unique_ptr<CaptureDeviceMonitor> monitor;
    StationFixture s;

    DeviceStation()
    {
        // Filled in before the monitor exists, so that its first scan can already find the virtual
        // camera.
        plugged.set({{kVirtualCamera, QStringLiteral("Virtual Camera"), true, false}});
        monitor = std::make_unique<CaptureDeviceMonitor>(plugged.scan());
        // Lets the first scan finish before the model is built, so the tests start from a known
        // device list. EXPECT is used because ASSERT returns from the function, which does not
        // compile in a constructor.
        EXPECT_TRUE(waitFor([&] { return !monitor->isScanning(); }));
        // Takes the fixture's setup and changes just the monitor. The new model is built before
        // the assignment destroys the fixture's earlier one, so a reference taken to that earlier
        // model would dangle.
        CameraStationModel::Setup setup = s.modelSetup();
        setup.deviceMonitor = monitor.get();
        s.model = std::make_unique<CameraStationModel>(setup);
        // These values come back in the applied size and rate that the configuration test expects:
        // 320×240 and 15 fps.
        s.set("prefCaptureVideoSize", QStringLiteral("320x240"));
        s.set("prefCaptureFrameRate", 15);
    }
    // Declared after the monitor, the station (and its model) goes first.

    void configure() { await(s.model->configureAndStartCapture()); }
    // Waits for a line that equals the given text as a whole, not for one that contains it. The
    // result is false on a timeout, so callers wrap it in ASSERT_TRUE before they go on to depend
    // on the event.
    bool logged(const LogCapture &log, const QString &line)
    {
        return waitFor([&] { return log.messages(QStringLiteral("camera")).contains(line); });
    }
};

} // namespace

TEST(CaptureDeviceChoice, PicksAPluggedInCameraAndItsOwnMicrophone)
{
    // Both webcams are external, so this also fixes the order: the first one in the list wins.
    // With nothing but a built-in camera there is no answer, rather than a fallback to it.
    EXPECT_EQ(CaptureDeviceChoice::firstExternalCamera({kBuiltIn, kWebcam, kOtherWebcam}), kWebcam);
    EXPECT_EQ(CaptureDeviceChoice::firstExternalCamera({kBuiltIn}), std::nullopt);

    struct Case {
        const char *what;
        std::optional<QString> camera;
        QList<CaptureDeviceInfo> microphones;
        std::optional<CaptureDeviceInfo> expected;
    };
    // The order of the rules matters more than the single matches. The built-in camera gets no
    // microphone even when one has exactly its name. For "Cam Two" the list puts the ID match
    // first and the name match second, yet the second is expected: names must be compared over the
    // whole list before any ID is looked at.
    const Case cases[] = {
        {"no camera", std::nullopt, {kWebcamMicByName}, std::nullopt},
        {"unknown camera", QStringLiteral("gone"), {kWebcamMicByName}, std::nullopt},
        {"built-in camera has none", kBuiltIn.id, {CaptureDeviceInfo{QStringLiteral("m"), kBuiltIn.name}}, std::nullopt},
        {"same name wins", kWebcam.id, {kBoardMic, kWebcamMicByName}, kWebcamMicByName},
        {"same name before an ID match", kOtherWebcam.id,
         {kCam2MicByID, CaptureDeviceInfo{QStringLiteral("x"), kOtherWebcam.name, DeviceType::Microphone}},
         CaptureDeviceInfo{QStringLiteral("x"), kOtherWebcam.name, DeviceType::Microphone}},
        {"ID holds the camera's name", kOtherWebcam.id, {kBoardMic, kCam2MicByID}, kCam2MicByID},
        {"none matches", kWebcam.id, {kBoardMic}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaptureDeviceChoice::ownMicrophone({kBuiltIn, kWebcam, kOtherWebcam}, c.microphones, c.camera), c.expected);
    }
}

TEST(CaptureDeviceChoice, DecidesWhichConnectionsCallForANewConfiguration)
{
    struct CameraCase {
        const char *what;
        CaptureDeviceInfo connected;
        std::optional<QString> desired;
        bool cameraLost;
        bool expected;
    };
    // A desired ID settles the matter by itself: Cam Two does not count while the C920 is desired,
    // even though the camera was lost. Without a desired ID, an external camera counts at once,
    // but a built-in one has to wait until the camera in use is lost.
    const CameraCase cameras[] = {
        {"desired one", kWebcam, kWebcam.id, false, true},
        {"another than the desired", kOtherWebcam, kWebcam.id, true, false},
        {"plugged-in under the automatic choice", kWebcam, std::nullopt, false, true},
        {"built-in while the camera is fine", kBuiltIn, std::nullopt, false, false},
        {"built-in after the camera was lost", kBuiltIn, std::nullopt, true, true},
    };
    for (const CameraCase &c : cameras) {
        SCOPED_TRACE(c.what);
        // InUse is filled by position: camera ID, microphone ID, camera lost, microphone lost. The
        // two flags are neighbours of the same type, so swapping them would still compile.
        EXPECT_EQ(CaptureDeviceChoice::cameraConnectionCounts(c.connected, c.desired, InUse{kWebcam.id, {}, c.cameraLost, false}),
                  c.expected);
    }

    // `own` is the microphone that belongs to the current camera, as ownMicrophone() would find
    // it; `inUse` and `lost` describe the microphone capture runs with.
    struct MicrophoneCase {
        const char *what;
        QString connected;
        std::optional<QString> desired;
        std::optional<CaptureDeviceInfo> own;
        std::optional<QString> inUse;
        bool lost;
        bool expected;
    };
    // A desired microphone again excludes all others, even when none is in use. Otherwise the
    // camera's own counts unless it is already in use, so it can take over from the board
    // microphone. Any other device counts when none is in use or the one in use was lost: with
    // kCam2MicByID working, connecting kBoardMic changes nothing.
    const MicrophoneCase microphones[] = {
        {"desired one", kBoardMic.id, kBoardMic.id, std::nullopt, kWebcamMicByName.id, false, true},
        {"another than the desired", kWebcamMicByName.id, kBoardMic.id, kWebcamMicByName, std::nullopt, true, false},
        {"camera's own while another is in use", kWebcamMicByName.id, std::nullopt, kWebcamMicByName, kBoardMic.id, false, true},
        {"camera's own while none is in use", kWebcamMicByName.id, std::nullopt, kWebcamMicByName, std::nullopt, false, true},
        {"camera's own already in use", kWebcamMicByName.id, std::nullopt, kWebcamMicByName, kWebcamMicByName.id, false, false},
        {"any while none is in use", kBoardMic.id, std::nullopt, kWebcamMicByName, std::nullopt, false, true},
        {"any after the one in use was lost", kBoardMic.id, std::nullopt, std::nullopt, kCam2MicByID.id, true, true},
        {"another while one works", kBoardMic.id, std::nullopt, kWebcamMicByName, kCam2MicByID.id, false, false},
    };
    for (const MicrophoneCase &c : microphones) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaptureDeviceChoice::microphoneConnectionCounts(c.connected, c.desired, c.own,
                                                                  InUse{kWebcam.id, c.inUse, false, c.lost}),
                  c.expected);
    }
}

TEST(CameraStationCaptureSettings, ReadPresetSizeAndRateAsTheEngineWantsThem)
{
    StationFixture s;
    struct PresetCase {
        QVariant stored;
        const char *expected;
    };
    // The stored names are matched with regard to case, so "avcapturesessionpresetlow" does not
    // give "low". A name that is not recognised, such as the Photo preset, falls back to "high",
    // the same as a setting that was never stored.
    const PresetCase presets[] = {
        {{}, "high"},
        {QStringLiteral("AVCaptureSessionPresetHigh"), "high"},
        {QStringLiteral("AVCaptureSessionPreset1280x720"), "1280x720"},
        {QStringLiteral("AVCaptureSessionPreset1920x1080"), "1920x1080"},
        {QStringLiteral("AVCaptureSessionPreset3840x2160"), "3840x2160"},
        {QStringLiteral("AVCaptureSessionPresetMedium"), "medium"},
        {QStringLiteral("AVCaptureSessionPresetLow"), "low"},
        {QStringLiteral("AVCaptureSessionPresetPhoto"), "high"},
        {QStringLiteral("avcapturesessionpresetlow"), "high"},
    };
    for (const PresetCase &c : presets) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // An invalid QVariant in the table means that the setting is absent. The key has to be
        // removed then, or a value stored earlier would still be read.
        if (c.stored.isValid())
            s.set("prefLastCaptureDevice2", c.stored);
        else
            s.f.defaults.remove(QStringLiteral("prefLastCaptureDevice2"));
        EXPECT_EQ(s.model->capturePreset(), QString::fromLatin1(c.expected));
    }

    struct RateCase {
        QVariant stored;
        std::optional<double> expected;
    };
    // Absent and unusable differ here: with no setting the rate is 29.97, but 0, -5 or "fast" give
    // no rate at all instead of that default.
    const RateCase rates[] = {
        {{}, 29.97}, {25, 25.0}, {59.94, 59.94}, {0, std::nullopt}, {-5, std::nullopt}, {QStringLiteral("fast"), std::nullopt},
    };
    for (const RateCase &c : rates) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            s.set("prefCaptureFrameRate", c.stored);
        else
            s.f.defaults.remove(QStringLiteral("prefCaptureFrameRate"));
        EXPECT_EQ(s.model->captureFrameRate(), c.expected);
    }

    struct SizeCase {
        QVariant stored;
        std::optional<CaptureSize> expected;
    };
    // Blanks around the numbers and the "×" sign are accepted as well as a plain "x". A side of 0
    // makes the whole size unusable. The last row holds a null string in a valid QVariant, so it
    // is stored rather than removed and gives no size, where an absent setting gives 1920x1080.
    const SizeCase sizes[] = {
        {{}, CaptureSize{1920, 1080}},
        {QStringLiteral("1280x720"), CaptureSize{1280, 720}},
        {QStringLiteral(" 640 × 480 "), CaptureSize{640, 480}},
        {QStringLiteral("big"), std::nullopt},
        {QStringLiteral("0x480"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const SizeCase &c : sizes) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            s.set("prefCaptureVideoSize", c.stored);
        else
            s.f.defaults.remove(QStringLiteral("prefCaptureVideoSize"));
        EXPECT_EQ(CameraMenuLines::wantedSizeValue(s.f.defaults), c.expected);
    }

    // An ID stored as an empty string reads as no desired device, not as a device with an empty
    // name.
    s.set("prefDesiredCamera", QString());
    EXPECT_EQ(s.model->storedDeviceID(QStringLiteral("prefDesiredCamera")), std::nullopt);
    s.set("prefDesiredCamera", QStringLiteral("usb-x"));
    EXPECT_EQ(s.model->storedDeviceID(QStringLiteral("prefDesiredCamera")), QStringLiteral("usb-x"));
}

TEST(CameraStationCapture, ConfiguresFromTheSettingsAndPublishesWhatWasApplied)
{
    DeviceStation d;
    auto &s = d.s;
    s.set("prefDesiredCamera", kVirtualCamera);
    s.set("prefDesiredMicrophone", kVirtualMicrophone);
    // The blanks and the line break are there to be trimmed: the status must show just "Ready to
    // film".
    s.set("prefSystemReadyMessage", QStringLiteral(" Ready to film \n"));
    LogCapture log;
    d.configure();

    EXPECT_TRUE(s.model->capture().isSessionRunning());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Ready to film"));
    EXPECT_EQ(s.cameraStatus.cameraName(), QStringLiteral("Virtual Camera"));
    EXPECT_FALSE(s.cameraStatus.isDisconnected());
    EXPECT_EQ(s.cameraStatus.micName(), QStringLiteral("Virtual Microphone"));
    EXPECT_EQ(s.cameraStatus.appliedSize(), QStringLiteral("320×240"));
    EXPECT_EQ(s.cameraStatus.appliedFrameRate(), QStringLiteral("15 fps"));
    const QStringList lines = log.messages(QStringLiteral("camera"));
    // Must stop the test on failure, since front() on an empty list is undefined. The count also
    // proves that one configuration logs its result once.
    ASSERT_EQ(lines.filter(QStringLiteral("Capture: ")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Capture: ")).front(), QStringLiteral("Capture: ") + s.model->capture().applied()->summary());
    EXPECT_TRUE(lines.filter(QStringLiteral("Capture not as asked: ")).isEmpty());
}

TEST(CameraStationCapture, AMissingCameraOrMicrophoneShowsInTheStatus)
{
    DeviceStation d;
    auto &s = d.s;
    s.set("prefDesiredCamera", QStringLiteral("no-such-camera"));
    LogCapture log;
    d.configure();
    // A desired camera that is missing is an error, not a reason to choose another one, although
    // the virtual camera is plugged in.
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Camera unavailable: deviceNotFound(\"no-such-camera\")"));
    EXPECT_EQ(s.cameraStatus.cameraName(), QStringLiteral("unavailable"));
    EXPECT_FALSE(s.model->capture().isSessionRunning());
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).isEmpty());

    // The same model is configured again, so a failed attempt must leave it able to start with
    // corrected settings.
    s.set("prefDesiredCamera", kVirtualCamera);
    s.set("prefDesiredMicrophone", QStringLiteral("no-such-microphone"));
    d.configure();
    // A missing microphone, unlike a missing camera, does not stop capture. The warning is
    // appended to the ready text, and the difference is logged as an error.
    EXPECT_EQ(s.model->statusText(), QStringLiteral("System Ready… — NO MICROPHONE, recording without sound"));
    EXPECT_EQ(s.cameraStatus.cameraName(), QStringLiteral("Virtual Camera"));
    EXPECT_EQ(s.cameraStatus.micName(), std::nullopt);
    EXPECT_EQ(log.entries().back().level, LogLevel::Error);
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).back().startsWith(QStringLiteral("Capture not as asked: ")));
}

TEST(CameraStationCapture, UnpluggingTheCameraInUseMarksItAndItsReturnReconfigures)
{
    DeviceStation d;
    auto &s = d.s;
    s.set("prefDesiredCamera", kVirtualCamera);
    d.configure();
    s.model->installDeviceObservers();
    // Called twice on purpose: the second call must add nothing, so the count below stays at 2 and
    // no event is handled twice.
    s.model->installDeviceObservers();
    EXPECT_EQ(s.model->deviceObserverCount(), 2);
    LogCapture log;

    // A device not in use only logs.
    d.plugged.set({{kVirtualCamera, QStringLiteral("Virtual Camera"), true, false}, {QStringLiteral("usb-x"), QStringLiteral("X"), true, false}});
    d.monitor->rescan(CaptureDevice::MediaType::Video);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Device connected: X")));
    // One second is longer than the 800 ms pause before a reconfiguration, so nothing from
    // plugging in X can still be waiting on the clock when the camera in use goes.
    s.clock.advance(1s);
    d.plugged.set({{kVirtualCamera, QStringLiteral("Virtual Camera"), true, false}});
    d.monitor->rescan(CaptureDevice::MediaType::Video);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Device disconnected: X")));
    EXPECT_FALSE(s.model->activeCameraLost());
    ASSERT_TRUE(waitFor([&] { return !s.model->isReconfigurePending(); }));

    d.plugged.set({});
    d.monitor->rescan(CaptureDevice::MediaType::Video);
    // Once the flag is seen, the status text, the camera status and the log line are checked
    // without further waiting, so the model has to update them together.
    ASSERT_TRUE(waitFor([&] { return s.model->activeCameraLost(); }));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Disconnected: Virtual Camera — reconnect it to continue"));
    EXPECT_TRUE(s.cameraStatus.isDisconnected());
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Device IN USE disconnected: Virtual Camera")));

    d.plugged.set({{kVirtualCamera, QStringLiteral("Virtual Camera"), true, false}});
    d.monitor->rescan(CaptureDevice::MediaType::Video);
    // The clock may be advanced only once the pause has begun. A pause that began after the
    // advance would need another 800 ms, which nobody would supply.
    ASSERT_TRUE(waitFor([&] { return s.model->isReconfigurePending(); }));
    s.clock.advance(800ms);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Reconfiguring capture: camera Virtual Camera connected")));
    ASSERT_TRUE(waitFor([&] { return !s.model->activeCameraLost(); }));
    EXPECT_FALSE(s.cameraStatus.isDisconnected());
    // Compares the beginning only, because a microphone warning may follow the ready text.
    EXPECT_TRUE(s.model->statusText().startsWith(QStringLiteral("System Ready…")));
    ASSERT_TRUE(waitFor([&] { return !s.model->isReconfigurePending(); }));
}

TEST(CameraStationCapture, ABuiltInCameraCountsOnlyAfterTheCameraInUseWasLost)
{
    DeviceStation d;
    auto &s = d.s;
    d.configure(); // the automatic choice: the virtual camera stands for the built-in one
    ASSERT_EQ(s.model->capture().activeVideoDeviceID(), kVirtualCamera);
    LogCapture log;

    // This test calls the model directly and leaves the monitor's list alone. The camera in use is
    // fine, so a built-in camera that connects is logged and otherwise ignored.
    s.model->deviceConnected(kVirtualCamera, QStringLiteral("Virtual Camera"), CameraStationModel::MediaKind::Video);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Device connected: Virtual Camera")));
    EXPECT_FALSE(s.model->isReconfigurePending());

    s.model->deviceDisconnected(kVirtualCamera, QStringLiteral("Virtual Camera"));
    ASSERT_TRUE(s.model->activeCameraLost());
    // The same call as before now counts, because the loss was marked in between. The clock is not
    // advanced, so the reconfiguration stays pending and does not run here.
    s.model->deviceConnected(kVirtualCamera, QStringLiteral("Virtual Camera"), CameraStationModel::MediaKind::Video);
    ASSERT_TRUE(waitFor([&] { return s.model->isReconfigurePending(); }));
}

TEST(CameraStationCapture, ThreePlugsWithinHalfASecondReconfigureOnceWithTheLastReason)
{
    DeviceStation d;
    auto &s = d.s;
    s.set("prefDesiredCamera", kVirtualCamera);
    d.configure();
    LogCapture log;

    // Plugged-in cameras under the automatic choice each ask for a reconfiguration.
    s.f.defaults.remove(QStringLiteral("prefDesiredCamera"));
    // Each connection is seen in the log before the clock moves, which puts the three at 0, 250
    // and 500 ms. No time is added after cam3, so the pause below is measured from it.
    for (const char *name : {"cam1", "cam2", "cam3"}) {
        s.model->deviceConnected(QStringLiteral("usb-") + QString::fromLatin1(name), QString::fromLatin1(name),
                                 CameraStationModel::MediaKind::Video);
        ASSERT_TRUE(d.logged(log, QStringLiteral("Device connected: ") + QString::fromLatin1(name)));
        if (qstrcmp(name, "cam3") != 0)
            s.clock.advance(250ms);
    }
    // cam1 to cam3 exist only as calls to the model, so the setting goes back to the virtual
    // camera before the pause ends and capture is configured again.
    s.set("prefDesiredCamera", kVirtualCamera);
    // The clock now stands 790 ms after cam3, but 1040 ms after cam2 and 1290 ms after cam1. Had
    // the earlier pauses not been replaced, they would have ended by now. The events are processed
    // so that anything due could run before the check, and the next 10 ms complete the 800.
    s.clock.advance(790ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).filter(QStringLiteral("Reconfiguring capture: ")).isEmpty());
    s.clock.advance(10ms);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Reconfiguring capture: camera cam3 connected")));
    ASSERT_TRUE(waitFor([&] { return !s.model->isReconfigurePending(); }));
    EXPECT_EQ(log.messages(QStringLiteral("camera")).filter(QStringLiteral("Reconfiguring capture: ")).size(), 1);
}

TEST(CameraStationCapture, DuringATakeDevicesAreMarkedButNothingIsReconfigured)
{
    DeviceStation d;
    auto &s = d.s;
    s.set("prefDesiredCamera", kVirtualCamera);
    d.configure();
    s.model->beginRecording();
    ASSERT_TRUE(s.model->capture().isRecording());
    LogCapture log;

    s.model->deviceConnected(QStringLiteral("usb-new"), QStringLiteral("New Cam"), CameraStationModel::MediaKind::Video);
    ASSERT_TRUE(d.logged(log, QStringLiteral("Device connected: New Cam")));
    EXPECT_FALSE(s.model->isReconfigurePending());

    // The loss is reported to the model alone and the virtual camera itself is not stopped, so the
    // take can go on receiving frames after the status has changed.
    s.model->deviceDisconnected(kVirtualCamera, QStringLiteral("Virtual Camera"));
    EXPECT_TRUE(s.model->activeCameraLost());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Disconnected: Virtual Camera — reconnect it to continue"));
    EXPECT_TRUE(s.model->capture().isRecording()) << "the take is not ended by the model";
    ASSERT_TRUE(s.framesRecorded());
}
