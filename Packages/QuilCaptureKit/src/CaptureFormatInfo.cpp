/*
 * Copies a device format into a plain value and derives the texts and rate limits shown for it.
 * The four-character code is decoded once into the subtype, and the friendly label, the compressed
 * test and the full label all build on that text. A change to the label table therefore also
 * changes which formats count as compressed.
 */
#include "QuilCaptureKit/CaptureFormatInfo.h"

#include "QuilCaptureKit/FrameRates.h"

#include <QuilPlatform/CaptureDeviceFormat.h>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

} // namespace

CaptureFormatInfo CaptureFormatInfo::fromDeviceFormat(qint64 index, const CaptureDeviceFormat &format)
{
    // The index is stored as the id, so it identifies the format only within the list it was
    // numbered from.
    CaptureFormatInfo info;
    info.id = index;
    info.size = CaptureSize{format.width, format.height};
    info.subtype = subtypeText(format.mediaSubType);
    for (const auto &range : format.frameRateRanges)
        info.frameRates.append(FrameRateSpan{range.minFrameRate, range.maxFrameRate});
    return info;
}

QString CaptureFormatInfo::subtypeText(std::uint32_t code)
{
    QString text;
    // Highest byte first: 0x34323076 gives 0x34, 0x32, 0x30, 0x76, which reads "420v".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = char16_t((code >> shift) & 0xFF);
        // One byte outside printable ASCII drops the characters gathered so far and shows the
        // whole code in hex, so 0x00000020 becomes "0x00000020".
        if (byte < 0x20 || byte > 0x7E)
            return QString::asprintf("0x%08X", code);
        text.append(QChar(byte));
    }
    return text;
}

QString CaptureFormatInfo::subtypeLabel() const
{
    static const struct {
        const char *subtype;
        const char *label;
    } labels[] = {
        {"420v", "4:2:0"}, {"420f", "4:2:0"}, {"x420", "4:2:0"}, {"xf20", "4:2:0"},
        {"2vuy", "4:2:2"}, {"yuvs", "4:2:2"}, {"yuv2", "4:2:2"}, {"v210", "4:2:2"},
        {"dmb1", "MJPEG"}, {"jpeg", "MJPEG"}, {"mjpa", "MJPEG"}, {"mjpb", "MJPEG"},
        {"avc1", "H.264"}, {"hvc1", "HEVC"}, {"hev1", "HEVC"},
    };
    for (const auto &entry : labels) {
        if (subtype == QLatin1String(entry.subtype))
            return QString::fromLatin1(entry.label);
    }
    // A subtype not in the table is its own label, without the blanks that pad short codes: "raw "
    // becomes "raw".
    qsizetype begin = 0;
    qsizetype end = subtype.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(subtype.at(begin)))
        ++begin;
    while (end > begin && blank(subtype.at(end - 1)))
        --end;
    return subtype.mid(begin, end - begin);
}

bool CaptureFormatInfo::isCompressed() const
{
    // Compares against the labels in the table above, so a compressed subtype without an entry
    // there counts as uncompressed.
    const QString label = subtypeLabel();
    return label == QLatin1String("MJPEG") || label == QLatin1String("H.264") || label == QLatin1String("HEVC");
}

double CaptureFormatInfo::minFrameRate() const
{
    // No spans gives 0, which also keeps first() from being called on an empty list.
    if (frameRates.isEmpty())
        return 0;
    double lowest = frameRates.first().min;
    for (const auto &span : frameRates)
        lowest = std::min(lowest, span.min);
    return lowest;
}

double CaptureFormatInfo::maxFrameRate() const
{
    if (frameRates.isEmpty())
        return 0;
    double highest = frameRates.first().max;
    for (const auto &span : frameRates)
        highest = std::max(highest, span.max);
    return highest;
}

QString CaptureFormatInfo::label() const
{
    const double lowest = minFrameRate();
    const double highest = maxFrameRate();
    // Ends closer than 0.01 fps are shown as one rate, such as "30 fps"; otherwise as a range,
    // such as "5–30 fps".
    const QString rates = std::abs(highest - lowest) < 0.01
        ? FrameRates::label(highest)
        : FrameRates::label(lowest) + QChar(0x2013) + FrameRates::label(highest);
    return size.label() + kSeparator + subtypeLabel() + kSeparator + rates + QStringLiteral(" fps");
}

} // namespace quil
