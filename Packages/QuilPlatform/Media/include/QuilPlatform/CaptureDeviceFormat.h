#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "QuilPlatform/CaptureFrameRateRange.h"

namespace quil {

// One format of a capture device, as the device lists it.
//
// `mediaSubType` is a four-character code, most significant byte first. V4L2
// pixel formats are mapped once, here, onto the codes the capture engine's
// tables use, so a compressed format is never taken for an uncompressed one:
//   NV12 -> '420v'   YUYV -> 'yuvs'   UYVY -> '2vuy'
//   MJPG -> 'jpeg'   H264 -> 'avc1'   HEVC -> 'hvc1'
// Every other V4L2 format keeps its own code.
struct CaptureDeviceFormat {
    qint32 width = 0;
    qint32 height = 0;
    std::uint32_t mediaSubType = 0;
    std::vector<CaptureFrameRateRange> frameRateRanges;

    bool operator==(const CaptureDeviceFormat &) const = default;

    // Maps a V4L2 pixel format (fourcc, least significant byte first) to the code above.
    static std::uint32_t subTypeForV4l2PixelFormat(std::uint32_t v4l2PixelFormat);
    // Builds a code from four characters, first character most significant.
    static constexpr std::uint32_t fourCharCode(const char (&text)[5])
    {
        return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
            | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
    }
};

} // namespace quil
