#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>

#include "QuilCaptureKit/CaptureSize.h"
#include "QuilCaptureKit/FrameRateSpan.h"

namespace quil {

struct CaptureDeviceFormat;

// One format of one camera, identified by its position in the camera's list
// (-1 for the active format described on its own). A value; any thread.
struct CaptureFormatInfo {
    qint64 id = 0;
    CaptureSize size;
    QString subtype; // four-character code as text, e.g. "420v"
    QList<FrameRateSpan> frameRates;

    bool operator==(const CaptureFormatInfo &) const = default;

    // Describes the device format at `index` of a camera's list.
    static CaptureFormatInfo fromDeviceFormat(qint64 index, const CaptureDeviceFormat &format);
    // The code as four characters, most significant byte first, or "0x%08X"
    // when any byte is not printable.
    static QString subtypeText(std::uint32_t code);

    QString subtypeLabel() const; // "4:2:0", "4:2:2", "MJPEG", "H.264", "HEVC" or the trimmed code
    bool isCompressed() const;
    double minFrameRate() const; // 0 without spans
    double maxFrameRate() const; // 0 without spans
    QString label() const;       // "1280×720 · MJPEG · 5–30 fps"
};

inline size_t qHash(const CaptureFormatInfo &format, size_t seed = 0)
{
    return qHashMulti(seed, format.id, format.size, format.subtype, format.frameRates);
}

} // namespace quil
