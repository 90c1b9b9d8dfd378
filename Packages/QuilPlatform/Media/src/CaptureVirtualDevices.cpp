// The virtual camera and microphone: FFmpeg test sources that stand in for real
// devices on a machine without any, through the same session and recorder.
#include "CaptureBackends.h"

#include "QuilPlatform/CaptureDeviceDiscovery.h"

#include <linux/videodev2.h>

namespace quil::capture {

namespace {

CaptureFrameRateRange span(int minRate, int maxRate)
{
    return {double(minRate), double(maxRate), MediaTime{1, qint32(maxRate)}, MediaTime{1, qint32(minRate)}};
}

} // namespace

CaptureDevice::Description virtualCameraDescription()
{
    CaptureDevice::Description camera;
    camera.uniqueID = CaptureDeviceDiscovery::virtualCameraID();
    camera.localizedName = QStringLiteral("Virtual Camera");
    camera.mediaType = CaptureDevice::MediaType::Video;
    camera.backend = CaptureDevice::Backend::VirtualCamera;
    // It stands for the machine's own camera: a plugged-in one is preferred to it.
    camera.deviceType = CaptureDevice::DeviceType::BuiltInWideAngleCamera;
    // What a common 1080p USB webcam lists: uncompressed YUYV up to 1080p (slow
    // at the large sizes, as USB 2 allows), and MJPEG at 30 fps at every size.
    struct Entry {
        std::uint32_t pixelFormat;
        qint32 width, height;
        int minRate, maxRate;
    };
    const Entry entries[] = {
        {V4L2_PIX_FMT_YUYV, 640, 480, 5, 30},
        {V4L2_PIX_FMT_YUYV, 320, 240, 5, 30},
        {V4L2_PIX_FMT_YUYV, 1280, 720, 5, 10},
        {V4L2_PIX_FMT_YUYV, 1920, 1080, 5, 5},
        {V4L2_PIX_FMT_MJPEG, 640, 480, 5, 30},
        {V4L2_PIX_FMT_MJPEG, 320, 240, 5, 30},
        {V4L2_PIX_FMT_MJPEG, 1280, 720, 5, 30},
        {V4L2_PIX_FMT_MJPEG, 1920, 1080, 5, 30},
    };
    for (const Entry &entry : entries) {
        camera.formats.push_back({entry.width, entry.height,
            CaptureDeviceFormat::subTypeForV4l2PixelFormat(entry.pixelFormat), {span(entry.minRate, entry.maxRate)}});
        camera.nativePixelFormats.push_back(entry.pixelFormat);
    }
    camera.activeFormat = camera.formats.front();
    camera.activeFrameDuration = MediaTime{1, 30};
    return camera;
}

CaptureDevice::Description virtualMicrophoneDescription()
{
    CaptureDevice::Description microphone;
    microphone.uniqueID = CaptureDeviceDiscovery::virtualMicrophoneID();
    microphone.localizedName = QStringLiteral("Virtual Microphone");
    microphone.mediaType = CaptureDevice::MediaType::Audio;
    microphone.backend = CaptureDevice::Backend::VirtualMicrophone;
    microphone.deviceType = CaptureDevice::DeviceType::Microphone;
    return microphone;
}

QString virtualCameraGraph(const CaptureDeviceFormat &format, MediaTime frameDuration)
{
    if (!frameDuration.isValid())
        frameDuration = MediaTime{1, 30};
    // The pixel layout a real camera of this format delivers (MJPEG decodes to full-range 4:2:0).
    QString pixelFormat = QStringLiteral("yuv420p");
    if (format.mediaSubType == CaptureDeviceFormat::fourCharCode("yuvs"))
        pixelFormat = QStringLiteral("yuyv422");
    else if (format.mediaSubType == CaptureDeviceFormat::fourCharCode("2vuy"))
        pixelFormat = QStringLiteral("uyvy422");
    else if (format.mediaSubType == CaptureDeviceFormat::fourCharCode("420v"))
        pixelFormat = QStringLiteral("nv12");
    else if (format.mediaSubType == CaptureDeviceFormat::fourCharCode("jpeg"))
        pixelFormat = QStringLiteral("yuvj420p");
    else if (format.mediaSubType == CaptureDeviceFormat::fourCharCode("RGB3"))
        pixelFormat = QStringLiteral("rgb24"); // keeps odd sizes, which the subsampled layouts round
    // realtime paces the source like a device; without it lavfi runs flat out.
    return QStringLiteral("testsrc2=size=%1x%2:rate=%3/%4,format=%5,realtime")
        .arg(format.width)
        .arg(format.height)
        .arg(frameDuration.timescale())
        .arg(frameDuration.value())
        .arg(pixelFormat);
}

QString virtualMicrophoneGraph()
{
    return QStringLiteral("sine=frequency=1000:sample_rate=48000:samples_per_frame=480,arealtime");
}

} // namespace quil::capture
