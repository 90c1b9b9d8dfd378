// Where a camera sits, read from a sysfs tree the test builds the way the
// kernel lays it out: the class link, the node's "device" link to its USB
// interface, and "removable" on the USB device above it.
#include "../src/CaptureBackends.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using DeviceType = CaptureDevice::DeviceType;

namespace {

void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Lays out video0 under a USB device (and, when given, a PCI controller
// attribute above it); `removable` null leaves the USB device without one.
void makeTree(const QString &root, const char *usbRemovable, const char *controllerRemovable)
{
    const QString controller = root + QStringLiteral("/devices/pci0000:00/0000:00:14.0");
    const QString usbDevice = controller + QStringLiteral("/usb1/1-5");
    const QString interface = usbDevice + QStringLiteral("/1-5:1.0");
    const QString node = interface + QStringLiteral("/video4linux/video0");
    ASSERT_TRUE(QDir().mkpath(node));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/class/video4linux")));
    ASSERT_TRUE(QFile::link(node, root + QStringLiteral("/class/video4linux/video0")));
    ASSERT_TRUE(QFile::link(interface, node + QStringLiteral("/device")));
    if (usbRemovable)
        write(usbDevice + QStringLiteral("/removable"), QByteArray(usbRemovable) + "\n");
    if (controllerRemovable)
        write(controller + QStringLiteral("/removable"), QByteArray(controllerRemovable) + "\n");
}

} // namespace

TEST(V4l2CameraType, FollowsTheRemovableAttributeOfTheNearestDeviceAboveTheNode)
{
    struct Case {
        const char *usb;
        const char *controller;
        DeviceType expected;
    };
    const Case cases[] = {
        {"fixed", nullptr, DeviceType::BuiltInWideAngleCamera},
        {"removable", nullptr, DeviceType::External},
        {"unknown", "fixed", DeviceType::External},
        // A camera wired to the board has no USB device of its own: its controller decides.
        {nullptr, "fixed", DeviceType::BuiltInWideAngleCamera},
        {nullptr, nullptr, DeviceType::External},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.usb ? c.usb : "-") + " / " + (c.controller ? c.controller : "-"));
        QTemporaryDir sysfs;
        makeTree(sysfs.path(), c.usb, c.controller);
        EXPECT_EQ(capture::v4l2CameraType(QStringLiteral("/dev/video0"), sysfs.path()), c.expected);
    }
}

TEST(V4l2CameraType, ANodeSysfsDoesNotKnowCountsAsPluggedIn)
{
    QTemporaryDir sysfs;
    makeTree(sysfs.path(), "fixed", nullptr);
    EXPECT_EQ(capture::v4l2CameraType(QStringLiteral("/dev/video7"), sysfs.path()), DeviceType::External);
}
