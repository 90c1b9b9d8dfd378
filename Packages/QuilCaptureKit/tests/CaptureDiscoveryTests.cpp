/*
 * Exercises CaptureController's device lists, its static format query and configure() with the
 * virtual camera and microphone either hidden or listed, and checks the values or the CaptureError
 * that come back. The lists are filled asynchronously, so the tests await refreshDevices() before
 * reading them. availableFormats() is static and takes the Hidden or Listed choice as an argument.
 * Tests that expect no camera at all skip themselves where the machine has camera nodes. Two short
 * tests at the end cover access requests and an idle device monitor.
 */
#include <QuilCaptureKit/CaptureAuthorization.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/CaptureError.h>

#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CaptureDeviceMonitor.h>
#include <QuilTestSupport/WaitFor.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "CaptureTestSupport.h"

using namespace quil;
using Virtual = CaptureController::VirtualDevices;

TEST(CaptureDiscovery, NoCameraHereGivesAnEmptyListNotAnError)
{
    // A real camera would appear in the list even with the virtual devices hidden, and would also
    // satisfy the default lookup below.
    if (test::machineHasCameraNodes())
        GTEST_SKIP() << "this machine has camera nodes";
    CaptureController controller(Virtual::Hidden);
    test::await(controller.refreshDevices());
    EXPECT_TRUE(controller.videoDevices().isEmpty());
    // The machine may have microphones of its own, so the audio list need not be empty; it must
    // just not hold the virtual one.
    for (const auto &device : controller.audioDevices())
        EXPECT_NE(device.id, test::virtualMicrophone());
    try {
        CaptureController::availableFormats(std::nullopt, Virtual::Hidden);
        // FAIL() returns from the test instead of throwing, so the handler below does not see it.
        FAIL() << "expected deviceNotFound";
    } catch (const CaptureError &error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::DeviceNotFound);
        // With no ID to name, the payload describes the default that was sought: "default video",
        // which text() puts in quotes after the kind.
        EXPECT_TRUE(error.payload().startsWith(QStringLiteral("default ")));
        EXPECT_EQ(error.text(), QStringLiteral("deviceNotFound(\"default video\")"));
    }
}

TEST(CaptureDiscovery, VirtualDevicesAreListedWhenAskedFor)
{
    CaptureController controller(Virtual::Listed);
    test::await(controller.refreshDevices());
    // The whole record is compared: ID, name and type. contains() leaves room for real devices
    // beside the virtual ones.
    EXPECT_TRUE(controller.videoDevices().contains(CaptureDeviceInfo{test::virtualCamera(), QStringLiteral("Virtual Camera"),
        CaptureDevice::DeviceType::BuiltInWideAngleCamera}));
    EXPECT_TRUE(controller.audioDevices().contains(
        CaptureDeviceInfo{test::virtualMicrophone(), QStringLiteral("Virtual Microphone"),
            CaptureDevice::DeviceType::Microphone}));

    // Listed in device order, positions as IDs, neither sorted nor filtered.
    const auto formats = CaptureController::availableFormats(test::virtualCamera(), Virtual::Listed);
    QStringList labels;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        // The ID is the index in the unsorted list, so 1280×720 MJPEG has ID 6. Sorting or
        // filtering the list would change which format an ID means.
        EXPECT_EQ(formats[i].id, i);
        labels.append(formats[i].label());
    }
    // A range whose ends are equal shrinks to one number, as in "5 fps" for 1920×1080 4:2:2. The
    // same size in another pixel format stays a separate entry.
    EXPECT_EQ(labels, (QStringList{
                          QStringLiteral("640\u00D7480 \u00B7 4:2:2 \u00B7 5\u201330 fps"),
                          QStringLiteral("320\u00D7240 \u00B7 4:2:2 \u00B7 5\u201330 fps"),
                          QStringLiteral("1280\u00D7720 \u00B7 4:2:2 \u00B7 5\u201310 fps"),
                          QStringLiteral("1920\u00D71080 \u00B7 4:2:2 \u00B7 5 fps"),
                          QStringLiteral("640\u00D7480 \u00B7 MJPEG \u00B7 5\u201330 fps"),
                          QStringLiteral("320\u00D7240 \u00B7 MJPEG \u00B7 5\u201330 fps"),
                          QStringLiteral("1280\u00D7720 \u00B7 MJPEG \u00B7 5\u201330 fps"),
                          QStringLiteral("1920\u00D71080 \u00B7 MJPEG \u00B7 5\u201330 fps"),
                      }));
}

TEST(CaptureDiscovery, UnknownCameraIsNotFoundWithoutFallback)
{
    // With Listed a usable camera exists, so the error there shows that no other camera is put in
    // place of the missing one.
    for (const Virtual listed : {Virtual::Hidden, Virtual::Listed}) {
        try {
            CaptureController::availableFormats(QStringLiteral("usb-Gone_Camera-video-index0"), listed);
            FAIL() << "expected deviceNotFound";
        } catch (const CaptureError &error) {
            EXPECT_EQ(error, CaptureError::deviceNotFound(QStringLiteral("usb-Gone_Camera-video-index0")));
        }
    }
    // A microphone's ID names no camera.
    EXPECT_THROW(CaptureController::availableFormats(test::virtualMicrophone(), Virtual::Listed), CaptureError);
}

TEST(CaptureDiscovery, RefreshingTwiceNotifiesOnceAtMost)
{
    CaptureController controller(Virtual::Listed);
    // The spies must be connected before the first refresh, which is the one expected to emit.
    QSignalSpy video(&controller, &CaptureController::videoDevicesChanged);
    QSignalSpy audio(&controller, &CaptureController::audioDevicesChanged);
    test::await(controller.refreshDevices());
    test::await(controller.refreshDevices());
    // The first refresh takes both lists from empty to filled and signals once; the second finds
    // the same devices and stays silent.
    EXPECT_EQ(video.count(), 1);
    EXPECT_EQ(audio.count(), 1);
}

TEST(CaptureDiscovery, ConfigureNamesTheMissingCamera)
{
    CaptureController controller(Virtual::Listed);
    try {
        test::await(controller.configure(QStringLiteral("usb-Gone_Camera"), std::nullopt, QStringLiteral("high"),
            std::nullopt, std::nullopt));
        FAIL() << "expected deviceNotFound";
    } catch (const CaptureError &error) {
        EXPECT_EQ(error, CaptureError::deviceNotFound(QStringLiteral("usb-Gone_Camera")));
    }
    // A failed configure leaves no partial state behind: neither an applied configuration nor an
    // active camera.
    EXPECT_FALSE(controller.applied());
    EXPECT_FALSE(controller.activeVideoDeviceID());
    // The lists were refreshed before the camera was looked up.
    EXPECT_FALSE(controller.videoDevices().isEmpty());
}

TEST(CaptureDiscovery, ConfigureWithoutAnyCameraFails)
{
    if (test::machineHasCameraNodes())
        GTEST_SKIP() << "this machine has camera nodes";
    CaptureController controller(Virtual::Hidden);
    try {
        test::await(controller.configure(std::nullopt, std::nullopt, QStringLiteral("high"), std::nullopt, std::nullopt));
        FAIL() << "expected deviceNotFound";
    } catch (const CaptureError &error) {
        // The payload matches the one availableFormats() gives for a missing default camera.
        EXPECT_EQ(error, CaptureError::deviceNotFound(QStringLiteral("default video")));
    }
}

TEST(CaptureAuthorization, LinuxAsksNoOneAndAllowsWhatOpens)
{
    if (test::machineHasCameraNodes())
        GTEST_SKIP() << "this machine has camera nodes";
    EXPECT_TRUE(test::await(CaptureAuthorization::requestAccess()));
    EXPECT_TRUE(test::await(CaptureAuthorization::request(CaptureDevice::MediaType::Audio)));
}

TEST(CaptureDeviceMonitor, StartsAndStopsQuietlyWithoutDevices)
{
    CaptureDeviceMonitor monitor;
    QSignalSpy video(&monitor, &CaptureDeviceMonitor::videoDevicesChanged);
    // Lets queued events run first; without this a pending notification would go unseen and the
    // zero below would prove little. The stop is covered by the monitor's destruction at the end
    // of the scope.
    QCoreApplication::processEvents();
    EXPECT_EQ(video.count(), 0);
}
