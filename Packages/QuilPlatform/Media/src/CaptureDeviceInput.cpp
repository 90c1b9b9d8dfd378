/*
 * Makes a capture input once its device proves usable: a V4L2 node is opened for reading and
 * writing and closed again at once, so a missing or refused node throws here. Other back ends are
 * not tried.
 */
#include "QuilPlatform/CaptureDeviceInput.h"

#include <QuilPlatform/PlatformError.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quil {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(std::shared_ptr<CaptureDevice> device)
{
    if (!device)
        throw PlatformError(QStringLiteral("Capture"), ENODEV, QStringLiteral("no device"));
    if (device->backend() == CaptureDevice::Backend::V4l2) {
        const QString node = device->locator();
        const int fd = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw PlatformError::fromErrno(errno, QStringLiteral("open %1").arg(node));
        ::close(fd);
    }
    return std::make_shared<CaptureDeviceInput>(std::move(device));
}

} // namespace quil
