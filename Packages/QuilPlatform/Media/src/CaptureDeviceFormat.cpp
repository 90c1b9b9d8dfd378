/*
 * Maps V4L2 pixel formats to the four-character media subtypes used for capture formats; a format
 * without a case of its own keeps its characters in reversed byte order.
 */
#include "QuilPlatform/CaptureDeviceFormat.h"

#include <linux/videodev2.h>

namespace quil {

std::uint32_t CaptureDeviceFormat::subTypeForV4l2PixelFormat(std::uint32_t v4l2PixelFormat)
{
    switch (v4l2PixelFormat) {
    case V4L2_PIX_FMT_NV12:
        return fourCharCode("420v");
    case V4L2_PIX_FMT_YUYV:
        return fourCharCode("yuvs");
    case V4L2_PIX_FMT_UYVY:
        return fourCharCode("2vuy");
    case V4L2_PIX_FMT_MJPEG:
        return fourCharCode("jpeg");
    case V4L2_PIX_FMT_H264:
        return fourCharCode("avc1");
    case V4L2_PIX_FMT_HEVC:
        return fourCharCode("hvc1");
    default:
        // V4L2 keeps the first character in the lowest byte.
        return ((v4l2PixelFormat & 0xFFu) << 24) | ((v4l2PixelFormat & 0xFF00u) << 8) | ((v4l2PixelFormat >> 8) & 0xFF00u)
            | (v4l2PixelFormat >> 24);
    }
}

} // namespace quil
