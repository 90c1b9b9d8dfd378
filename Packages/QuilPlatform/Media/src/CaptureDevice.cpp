/*
 * Holds one capture device's description together with the format and frame durations chosen for
 * it, guarded by one mutex and handed out as copies. Configuration is a bracket:
 * lockForConfiguration clears the change flag, the setters raise it when a value really differs,
 * and unlockForConfiguration then calls the observers once for the whole batch. recordAccepted and
 * updateFromScan alter the same state without raising the flag, so they call no observer.
 */
#include "QuilPlatform/CaptureDevice.h"

#include <QuilPlatform/PlatformError.h>

#include <algorithm>

#include "CaptureBackends.h"

namespace quil {

// The durations are read from m_description because the parameter has been moved from by then;
// this needs m_description declared before them in the class.
CaptureDevice::CaptureDevice(Description description)
    : m_description(std::move(description)),
      m_minFrameDuration(m_description.activeFrameDuration),
      m_maxFrameDuration(m_description.activeFrameDuration)
{
}

QString CaptureDevice::uniqueID() const
{
    std::lock_guard lock(m_mutex);
    return m_description.uniqueID;
}

QString CaptureDevice::localizedName() const
{
    std::lock_guard lock(m_mutex);
    return m_description.localizedName;
}

CaptureDevice::MediaType CaptureDevice::mediaType() const
{
    std::lock_guard lock(m_mutex);
    return m_description.mediaType;
}

CaptureDevice::Backend CaptureDevice::backend() const
{
    std::lock_guard lock(m_mutex);
    return m_description.backend;
}

CaptureDevice::DeviceType CaptureDevice::deviceType() const
{
    std::lock_guard lock(m_mutex);
    return m_description.deviceType;
}

QString CaptureDevice::locator() const
{
    std::lock_guard lock(m_mutex);
    return m_description.locator;
}

bool CaptureDevice::isVirtual() const
{
    const Backend b = backend();
    return b == Backend::VirtualCamera || b == Backend::VirtualMicrophone;
}

std::vector<CaptureDeviceFormat> CaptureDevice::formats() const
{
    std::lock_guard lock(m_mutex);
    return m_description.formats;
}

CaptureDeviceFormat CaptureDevice::activeFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_description.activeFormat;
}

MediaTime CaptureDevice::activeMinFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_minFrameDuration;
}

MediaTime CaptureDevice::activeMaxFrameDuration() const
{
    std::lock_guard lock(m_mutex);
    return m_maxFrameDuration;
}

std::uint32_t CaptureDevice::activeNativePixelFormat() const
{
    std::lock_guard lock(m_mutex);
    const auto &formats = m_description.formats;
    const auto found = std::find(formats.begin(), formats.end(), m_description.activeFormat);
    // The two lists run in parallel: an active format found at index 2 takes
    // nativePixelFormats[2]. The answer is 0 when the active format is not listed, as
    // recordAccepted can leave it, or when the lists differ in length.
    if (found == formats.end() || m_description.nativePixelFormats.size() != formats.size())
        return 0;
    return m_description.nativePixelFormats[std::size_t(found - formats.begin())];
}

// The mutex is held only inside this call; what carries over to the setters is the cleared flag. A
// V4L2 node that has gone throws before the flag is touched.
void CaptureDevice::lockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    if (m_description.backend == Backend::V4l2 && !capture::v4l2NodePresent(m_description.locator))
        throw PlatformError(QStringLiteral("Capture"), ENODEV,
            QStringLiteral("%1 is no longer connected").arg(m_description.localizedName));
    m_changed = false;
}

void CaptureDevice::setActiveFormat(const CaptureDeviceFormat &format)
{
    std::lock_guard lock(m_mutex);
    if (m_description.activeFormat == format)
        return;
    m_description.activeFormat = format;
    m_changed = true;
}

void CaptureDevice::setActiveMinFrameDuration(MediaTime duration)
{
    std::lock_guard lock(m_mutex);
    // Times compare by value, so setting 2/60 over 1/30 is no change and wakes no observer.
    if (m_minFrameDuration == duration)
        return;
    m_minFrameDuration = duration;
    m_changed = true;
}

void CaptureDevice::setActiveMaxFrameDuration(MediaTime duration)
{
    std::lock_guard lock(m_mutex);
    if (m_maxFrameDuration == duration)
        return;
    m_maxFrameDuration = duration;
    m_changed = true;
}

void CaptureDevice::unlockForConfiguration()
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed)
            return;
        m_changed = false;
        // Copied under the lock, so an observer may add or remove entries while the calls run; one
        // removed after the copy still gets this call.
        for (const auto &[id, observer] : m_observers)
            observers.push_back(observer);
    }
    // Outside the lock: an observer reopens the device and reads it back.
    for (const auto &observer : observers)
        observer();
}

void CaptureDevice::recordAccepted(const CaptureDeviceFormat &format, MediaTime frameDuration)
{
    std::lock_guard lock(m_mutex);
    const auto &formats = m_description.formats;
    // Matches on size and subtype only, then stores the listed entry itself, so that
    // activeNativePixelFormat, which compares whole formats, can find it.
    const auto listed = std::find_if(formats.begin(), formats.end(), [&](const CaptureDeviceFormat &candidate) {
        return candidate.width == format.width && candidate.height == format.height
            && candidate.mediaSubType == format.mediaSubType;
    });
    m_description.activeFormat = listed != formats.end() ? *listed : format;
    // An invalid duration keeps the previous limits.
    if (frameDuration.isValid()) {
        m_minFrameDuration = frameDuration;
        m_maxFrameDuration = frameDuration;
    }
}

void CaptureDevice::updateFromScan(const Description &scan)
{
    std::lock_guard lock(m_mutex);
    m_description.localizedName = scan.localizedName;
    m_description.deviceType = scan.deviceType;
    m_description.locator = scan.locator;
    m_description.formats = scan.formats;
    m_description.nativePixelFormats = scan.nativePixelFormats;
    // A chosen format that is still listed survives the scan with its frame durations; otherwise
    // all three fall back to the scan's own, since the old durations went with a format that is
    // gone.
    if (std::find(scan.formats.begin(), scan.formats.end(), m_description.activeFormat) == scan.formats.end()) {
        m_description.activeFormat = scan.activeFormat;
        m_minFrameDuration = scan.activeFrameDuration;
        m_maxFrameDuration = scan.activeFrameDuration;
    }
}

CaptureDevice::ObserverId CaptureDevice::addConfigurationObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_mutex);
    const ObserverId id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void CaptureDevice::removeConfigurationObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](const auto &entry) { return entry.first == id; });
}

} // namespace quil
