#pragma once

#include <memory>

#include "QuilPlatform/CaptureDevice.h"

namespace quil {

// A device made ready to feed a session. Making one opens the device once to
// prove it can be used: Linux has no permission prompt, so a device that opens
// counts as authorized.
class CaptureDeviceInput {
public:
    // Throws PlatformError when the device does not open.
    static std::shared_ptr<CaptureDeviceInput> make(std::shared_ptr<CaptureDevice> device);

    const std::shared_ptr<CaptureDevice> &device() const { return m_device; }

    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : m_device(std::move(device)) {}

private:
    std::shared_ptr<CaptureDevice> m_device;
};

} // namespace quil
