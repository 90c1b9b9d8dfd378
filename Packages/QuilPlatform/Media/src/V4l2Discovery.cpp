// Camera discovery through V4L2 ioctls: capture nodes, their formats, sizes and
// frame intervals, and the stable name under /dev/v4l/by-id.
#include "CaptureBackends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quil::capture {

namespace {

// Repeats the call when a signal interrupts it. Any other failure returns -1 with errno left for
// the caller.
int xioctl(int fd, unsigned long request, void *arg)
{
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Closes the descriptor on leaving scope. A negative value is accepted, so callers wrap the result
// of open() directly and test get() afterwards.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    // A copy would close the same descriptor twice.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

QStringList captureNodes()
{
    QDir dev(QStringLiteral("/dev"));
    // Device nodes are neither regular files nor directories, so QDir lists them only with the
    // System flag.
    QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // Sorts by the number after the five letters of "video", so video2 comes before video10; as
    // text it would come after. A suffix that is no number counts as 0.
    std::sort(nodes.begin(), nodes.end(), [](const QString &a, const QString &b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    for (QString &node : nodes)
        node.prepend(QStringLiteral("/dev/"));
    return nodes;
}

// The /dev/v4l/by-id names point at nodes; they survive re-plugging and USB port changes.
std::map<QString, QString> byIdNames()
{
    std::map<QString, QString> names;
    QDir byId(QStringLiteral("/dev/v4l/by-id"));
    // Keyed by the resolved node path. If two links lead to the same node, emplace keeps the
    // first; without the directory the map is empty.
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        names.emplace(link.canonicalFilePath(), link.fileName());
    return names;
}

// A V4L2 interval is a fraction of a second: 1/30 becomes value 1 at timescale 30. A zero in
// either part gives a default MediaTime.
MediaTime durationOf(const v4l2_fract &interval)
{
    if (interval.numerator == 0 || interval.denominator == 0)
        return {};
    return MediaTime{qint64(interval.numerator), qint32(interval.denominator)};
}

// The rate is the inverse of the interval, so 1001/30000 gives about 29.97. A zero numerator
// returns 0 instead of dividing by it.
double rateOf(const v4l2_fract &interval)
{
    if (interval.numerator == 0)
        return 0;
    return double(interval.denominator) / double(interval.numerator);
}

// Asks for index 0, 1, 2 and so on until the driver refuses one. A driver that lists no intervals
// for this size leaves the result empty.
std::vector<CaptureFrameRateRange> frameRates(int fd, std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height)
{
    std::vector<CaptureFrameRateRange> ranges;
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const double rate = rateOf(interval.discrete);
            const MediaTime duration = durationOf(interval.discrete);
            ranges.push_back({rate, rate, duration, duration});
        } else {
            // A stepwise or continuous span: the shortest interval is the highest rate.
            ranges.push_back({rateOf(interval.stepwise.max), rateOf(interval.stepwise.min),
                durationOf(interval.stepwise.min), durationOf(interval.stepwise.max)});
            // A span is reported once, at index 0, and covers everything. With intervals from 1/60
            // to 1/5 the entry reads 5 to 60 frames a second, with durations 1/60 to 1/5.
            break;
        }
    }
    return ranges;
}

// Appends one format per frame size. formats and nativePixelFormats must grow together, because
// scanV4l2Cameras pairs them by index to find the active format.
void addFormatsOf(int fd, std::uint32_t pixelFormat, CaptureDevice::Description &device)
{
    const std::uint32_t subType = CaptureDeviceFormat::subTypeForV4l2PixelFormat(pixelFormat);
    const auto add = [&](std::uint32_t width, std::uint32_t height) {
        device.formats.push_back({qint32(width), qint32(height), subType, frameRates(fd, pixelFormat, width, height)});
        device.nativePixelFormats.push_back(pixelFormat);
    };
    v4l2_frmsizeenum size{};
    size.pixel_format = pixelFormat;
    for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            add(size.discrete.width, size.discrete.height);
        } else {
            // A stepwise range has no list of sizes; its two ends stand for it.
            add(size.stepwise.min_width, size.stepwise.min_height);
            // When both ends are the same size, adding the second would list a duplicate.
            if (size.stepwise.max_width != size.stepwise.min_width || size.stepwise.max_height != size.stepwise.min_height)
                add(size.stepwise.max_width, size.stepwise.max_height);
            break;
        }
    }
}

std::uint32_t deviceCaps(const v4l2_capability &caps)
{
    // capabilities covers the whole physical device, device_caps just the opened node. Without
    // this choice a metadata node would pass as a camera, since its sibling can capture.
    return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
}

} // namespace

std::vector<CaptureDevice::Description> scanV4l2Cameras()
{
    std::vector<CaptureDevice::Description> cameras;
    const auto names = byIdNames();
    for (const QString &node : captureNodes()) {
        // Opened without blocking and not inherited by child processes. The descriptor closes at
        // the end of each pass, including those that leave through continue.
        Fd fd(::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        v4l2_capability caps{};
        if (xioctl(fd.get(), VIDIOC_QUERYCAP, &caps) != 0)
            continue;
        // Metadata and output nodes of the same camera are no cameras of their own.
        if (!(deviceCaps(caps) & V4L2_CAP_VIDEO_CAPTURE))
            continue;

        CaptureDevice::Description device;
        device.mediaType = CaptureDevice::MediaType::Video;
        device.backend = CaptureDevice::Backend::V4l2;
        device.deviceType = v4l2CameraType(node);
        device.locator = node;
        device.localizedName = QString::fromUtf8(reinterpret_cast<const char *>(caps.card)).trimmed();
        // Both sides are canonical paths; a node reached through a link would otherwise miss its
        // by-id name.
        const auto byId = names.find(QFileInfo(node).canonicalFilePath());
        if (byId != names.end()) {
            device.uniqueID = byId->second;
        } else {
            // The fallback joins bus position and card name, so unlike a by-id name it can change
            // when the camera moves to another port.
            device.uniqueID = QStringLiteral("v4l2:%1:%2")
                                  .arg(QString::fromUtf8(reinterpret_cast<const char *>(caps.bus_info)),
                                      QString::fromUtf8(reinterpret_cast<const char *>(caps.card)).trimmed());
            // Two capture nodes on one bus would otherwise share an ID.
            for (const auto &earlier : cameras) {
                // The later node gets its file name as a suffix, such as ":video2"; the earlier
                // camera keeps the plain ID.
                if (earlier.uniqueID == device.uniqueID)
                    device.uniqueID += QLatin1Char(':') + QFileInfo(node).fileName();
            }
        }

        v4l2_fmtdesc description{};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (description.index = 0; xioctl(fd.get(), VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
            addFormatsOf(fd.get(), description.pixelformat, device);

        v4l2_format current{};
        current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd.get(), VIDIOC_G_FMT, &current) == 0) {
            const auto &pix = current.fmt.pix;
            // Starts without frame rates, since the driver reports just size and pixel format
            // here. The loop below swaps in the listed entry, which has them. A size between the
            // two ends of a stepwise range matches no entry and keeps its empty list.
            device.activeFormat = {qint32(pix.width), qint32(pix.height),
                CaptureDeviceFormat::subTypeForV4l2PixelFormat(pix.pixelformat), {}};
            for (std::size_t i = 0; i < device.formats.size(); ++i) {
                const auto &format = device.formats[i];
                if (format.width == device.activeFormat.width && format.height == device.activeFormat.height
                    && device.nativePixelFormats[i] == pix.pixelformat) {
                    device.activeFormat = format;
                    break;
                }
            }
        } else if (!device.formats.empty()) {
            // If the driver won't tell its current format, the first one listed stands in.
            device.activeFormat = device.formats.front();
        }
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // On failure activeFrameDuration keeps its default; a zero fraction gives a default
        // MediaTime through durationOf.
        if (xioctl(fd.get(), VIDIOC_G_PARM, &parm) == 0)
            device.activeFrameDuration = durationOf(parm.parm.capture.timeperframe);
        cameras.push_back(std::move(device));
    }
    return cameras;
}

// Only "fixed" means built in; "removable", "unknown" and empty text all count as external.
// Trimming drops the newline that sysfs puts after the value.
CaptureDevice::DeviceType cameraTypeForRemovable(const QString &removable)
{
    return removable.trimmed() == QLatin1String("fixed") ? CaptureDevice::DeviceType::BuiltInWideAngleCamera
                                                         : CaptureDevice::DeviceType::External;
}

// Follows the node's sysfs device link to its real place in the device tree, then climbs until a
// directory has a readable "removable" file. If none is found the camera counts as external.
CaptureDevice::DeviceType v4l2CameraType(const QString &node, const QString &sysfsRoot)
{
    // /dev/video0 may be reached through a link; sysfs knows it by its own name.
    const QString canonicalNode = QFileInfo(node).canonicalFilePath();
    // A node that does not exist has no canonical path; its name as given is used then.
    const QString name = QFileInfo(canonicalNode.isEmpty() ? node : canonicalNode).fileName();
    QString path = QFileInfo(sysfsRoot + QStringLiteral("/class/video4linux/") + name + QStringLiteral("/device"))
                       .canonicalFilePath();
    // Made canonical like path, so that the prefix test in the loop compares like with like.
    const QString devices = QFileInfo(sysfsRoot + QStringLiteral("/devices")).canonicalFilePath();
    if (name.isEmpty() || path.isEmpty() || devices.isEmpty())
        return CaptureDevice::DeviceType::External;
    // The camera's own interface has no "removable"; the nearest device above it
    // that has one (the USB device, or the bus controller of a camera wired to
    // the board) says where it sits.
    while (path.startsWith(devices + QLatin1Char('/'))) {
        QFile removable(path + QStringLiteral("/removable"));
        if (removable.open(QIODevice::ReadOnly))
            return cameraTypeForRemovable(QString::fromLatin1(removable.read(64)));
        // Drops the last path element. The loop ends at the devices directory itself, which lacks
        // the trailing slash the test requires.
        path = QFileInfo(path).path();
    }
    return CaptureDevice::DeviceType::External;
}

// True only if there are nodes and every one refuses with a permission error. One that opens, or
// fails for another reason such as being busy, makes it false, as does having no node at all.
bool v4l2AccessDenied()
{
    const QStringList nodes = captureNodes();
    if (nodes.isEmpty())
        return false;
    for (const QString &node : nodes) {
        Fd fd(::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        // errno means something only after a failed open, so the descriptor is tested first.
        if (fd.get() >= 0 || (errno != EACCES && errno != EPERM))
            return false;
    }
    return true;
}

// Applies the same open and capture test as the scan but skips listing formats. A node that may
// not be opened counts as absent.
bool v4l2NodePresent(const QString &node)
{
    Fd fd(::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    v4l2_capability caps{};
    return xioctl(fd.get(), VIDIOC_QUERYCAP, &caps) == 0 && (deviceCaps(caps) & V4L2_CAP_VIDEO_CAPTURE);
}

} // namespace quil::capture
