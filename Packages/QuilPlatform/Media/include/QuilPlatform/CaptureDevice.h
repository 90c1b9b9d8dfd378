#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "QuilPlatform/CaptureDeviceFormat.h"
#include "QuilPlatform/MediaTime.h"

namespace quil {

// One camera or microphone. Discovery hands out one shared object per unique
// ID for the life of the process, so a format set on it holds for every later
// session, as a device's own state would. Thread-safe.
class CaptureDevice {
public:
    enum class MediaType { Video, Audio };
    // How the device is opened; the virtual ones are FFmpeg test sources.
    enum class Backend { V4l2, Pulse, VirtualCamera, VirtualMicrophone };
    // What the device is to the station: a camera built into the machine, one
    // that is plugged in, or a microphone. A camera counts as built in only when
    // the system says its port is fixed; anything unknown counts as plugged in.
    enum class DeviceType { BuiltInWideAngleCamera, External, Microphone };

    struct Description {
        QString uniqueID;
        QString localizedName;
        MediaType mediaType = MediaType::Video;
        Backend backend = Backend::V4l2;
        DeviceType deviceType = DeviceType::External;
        QString locator; // device node, Pulse source name, or empty for virtual devices
        std::vector<CaptureDeviceFormat> formats;
        std::vector<std::uint32_t> nativePixelFormats; // V4L2 fourcc of each format
        CaptureDeviceFormat activeFormat;
        MediaTime activeFrameDuration;
    };

    explicit CaptureDevice(Description description);

    QString uniqueID() const;
    QString localizedName() const;
    MediaType mediaType() const;
    Backend backend() const;
    DeviceType deviceType() const;
    QString locator() const;
    bool isVirtual() const;

    std::vector<CaptureDeviceFormat> formats() const;
    CaptureDeviceFormat activeFormat() const;
    MediaTime activeMinFrameDuration() const;
    MediaTime activeMaxFrameDuration() const;
    // The V4L2 fourcc of the active format (0 when it is not one of the listed formats).
    std::uint32_t activeNativePixelFormat() const;

    // Throws PlatformError when the device can no longer be configured (unplugged).
    void lockForConfiguration();
    void setActiveFormat(const CaptureDeviceFormat &format);
    void setActiveMinFrameDuration(MediaTime duration);
    void setActiveMaxFrameDuration(MediaTime duration);
    // Observers hear of a change once, when the configuration is unlocked.
    void unlockForConfiguration();

    // What a running input really got from the device; observers are not told.
    void recordAccepted(const CaptureDeviceFormat &format, MediaTime frameDuration);
    // Takes the name, node and formats of a new scan of the same device; the
    // active configuration stays unless its format is gone.
    void updateFromScan(const Description &scan);

    using ObserverId = std::uint64_t;
    ObserverId addConfigurationObserver(std::function<void()> observer);
    void removeConfigurationObserver(ObserverId id);

private:
    mutable std::mutex m_mutex;
    Description m_description;
    MediaTime m_minFrameDuration;
    MediaTime m_maxFrameDuration;
    bool m_changed = false;
    ObserverId m_nextObserver = 1;
    std::vector<std::pair<ObserverId, std::function<void()>>> m_observers;
};

} // namespace quil
