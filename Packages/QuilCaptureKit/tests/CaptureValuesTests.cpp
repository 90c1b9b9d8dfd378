/*
 * Checks the values and rules behind capture set-up without opening a device: size text, frame
 * rate labels and durations, pixel format codes, the choice of a format, and the text of results
 * and errors. Several tests walk a table of inputs and expected results, with SCOPED_TRACE
 * identifying the row that failed. Formats are built in memory by one helper, so the list order
 * and rate spans that decide a choice are visible in each case. The tests share no changing state
 * and can run in any order.
 */
#include <QuilCaptureKit/CaptureApplied.h>
#include <QuilCaptureKit/CaptureError.h>
#include <QuilCaptureKit/CaptureFormatInfo.h>
#include <QuilCaptureKit/CaptureSize.h>
#include <QuilCaptureKit/FormatSelection.h>
#include <QuilCaptureKit/FrameRates.h>

#include <QuilPlatform/CaptureDeviceFormat.h>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

using namespace quil;

namespace {

struct SizeCase {
    const char *text;
    qint64 width; // 0: no size
    qint64 height;
};

// Surplus separators before the second number are skipped, so "1920xx1080" is read, but a third
// number is refused. Blanks and tabs may surround a number; a line feed, or a blank inside a
// number, may not. One plus sign is accepted and two are not. A width of all nines too large for
// qint64 gives no size instead of a wrapped value.
const SizeCase kSizes[] = {
    {"1920x1080", 1920, 1080},
    {"1920X1080", 1920, 1080},
    {"1920\u00D71080", 1920, 1080},
    {"1920 x 1080", 1920, 1080},
    {" 1280x720 ", 1280, 720},
    {"\t1280x720\t", 1280, 720},
    {"+1280x720", 1280, 720},
    {"x1920x1080", 1920, 1080},
    {"1920xx1080", 1920, 1080},
    {"1920x1080\n", 0, 0},
    {"0x1080", 0, 0},
    {"-5x10", 0, 0},
    {"1920x", 0, 0},
    {"1920x1080x1", 0, 0},
    {"19 20x1080", 0, 0},
    {"", 0, 0},
    {"++5x10", 0, 0},
    {"99999999999999999999x10", 0, 0},
};

// Passes the spans on as given, so an empty list stands for a format that reports no rates.
CaptureFormatInfo format(qint64 id, qint64 width, qint64 height, const char *subtype, QList<FrameRateSpan> spans)
{
    return CaptureFormatInfo{id, CaptureSize{width, height}, QString::fromLatin1(subtype), std::move(spans)};
}

} // namespace

TEST(CaptureSize, ParsesStoredText)
{
    for (const auto &c : kSizes) {
        SCOPED_TRACE(c.text);
        const auto size = CaptureSize::fromStorageValue(QString::fromUtf8(c.text));
        if (c.width == 0) {
            EXPECT_FALSE(size.has_value());
        } else {
            // Stops the test at a missing size, because the next line dereferences the optional;
            // the remaining rows are then not checked.
            ASSERT_TRUE(size.has_value());
            EXPECT_EQ(*size, (CaptureSize{c.width, c.height}));
        }
    }
}

TEST(CaptureSize, TextForms)
{
    // The input mixes the multiplication sign with blanks. Storage text comes back with a plain x
    // and no blanks, while the label keeps the sign for display.
    const auto size = CaptureSize::fromStorageValue(QStringLiteral("1920 \u00D7 1080"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->storageValue(), QStringLiteral("1920x1080"));
    EXPECT_EQ(size->label(), QStringLiteral("1920\u00D71080"));
}

TEST(CaptureSize, FromSessionPreset)
{
    EXPECT_EQ(CaptureSize::fromSessionPreset(QStringLiteral("1280x720")), (CaptureSize{1280, 720}));
    EXPECT_EQ(CaptureSize::fromSessionPreset(QStringLiteral("1920x1080")), (CaptureSize{1920, 1080}));
    EXPECT_EQ(CaptureSize::fromSessionPreset(QStringLiteral("3840x2160")), (CaptureSize{3840, 2160}));
    EXPECT_EQ(CaptureSize::fromSessionPreset(QStringLiteral("640x480")), (CaptureSize{640, 480}));
    EXPECT_FALSE(CaptureSize::fromSessionPreset(QStringLiteral("high")));
    // This text would be a valid stored size, yet as a preset it gives nothing: presets are
    // recognised by name, not parsed as free size text.
    EXPECT_FALSE(CaptureSize::fromSessionPreset(QStringLiteral("352x288")));
}

// A rate very close to a whole number prints without decimals, and others print with exactly two.
// 29.995 is 0.005 from 30 and reads "30"; 29.97 is 0.03 away and keeps its decimals; 12.5 is
// padded to "12.50".
TEST(FrameRates, Labels)
{
    const std::pair<double, const char *> cases[] = {
        {30, "30"}, {29.995, "30"}, {29.97, "29.97"}, {23.976, "23.98"}, {59.94, "59.94"}, {12.5, "12.50"}, {0, "0"}};
    for (const auto &[rate, text] : cases) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(FrameRates::label(rate), QString::fromLatin1(text));
    }
}

// Fractional broadcast rates become exact ratios over 1001, so that frame times do not drift:
// 30000/1001 is about 29.97003, and 29.975 is close enough to take the same ratio. Other rates use
// 1000 over the rate times 1000, so 12.5 gives 1000/12500, or 0.08 s.
TEST(FrameRates, FrameDurations)
{
    const std::tuple<double, qint64, qint32> cases[] = {
        {23.976, 1001, 24000}, {29.97, 1001, 30000}, {29.975, 1001, 30000}, {59.94, 1001, 60000},
        {119.88, 1001, 120000}, {30, 1000, 30000}, {25, 1000, 25000}, {12.5, 1000, 12500}};
    for (const auto &[rate, value, timescale] : cases) {
        SCOPED_TRACE(rate);
        const MediaTime duration = FrameRates::frameDuration(rate);
        // Value and timescale are compared separately, so an equal duration written differently,
        // such as 1/30 instead of 1000/30000, fails.
        EXPECT_EQ(duration.value(), value);
        EXPECT_EQ(duration.timescale(), timescale);
    }
}

TEST(FrameRates, CommonRatesAndDefault)
{
    // List equality includes order, so the rates must stay ascending.
    EXPECT_EQ(FrameRates::common(), (QList<double>{23.976, 25, 29.97, 30, 50, 59.94, 60}));
    EXPECT_EQ(FrameRates::defaultRate, 29.97);
}

// Known codes become a chroma sampling or codec name; unknown ones are shown as they are, with
// outer blanks and tabs trimmed. Matching is case-sensitive: "jpeg" reads as MJPEG, but "JPEG"
// stays "JPEG".
TEST(CaptureFormatInfo, SubtypeLabels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"420v", "4:2:0"}, {"420f", "4:2:0"}, {"x420", "4:2:0"}, {"xf20", "4:2:0"}, {"2vuy", "4:2:2"},
        {"yuvs", "4:2:2"}, {"yuv2", "4:2:2"}, {"v210", "4:2:2"}, {"dmb1", "MJPEG"}, {"jpeg", "MJPEG"},
        {"mjpa", "MJPEG"}, {"mjpb", "MJPEG"}, {"avc1", "H.264"}, {"hvc1", "HEVC"}, {"hev1", "HEVC"},
        {"JPEG", "JPEG"}, {" Y8 ", "Y8"}, {"\tRGB", "RGB"}};
    for (const auto &[subtype, label] : cases) {
        SCOPED_TRACE(subtype);
        const auto info = format(0, 640, 480, subtype, {});
        EXPECT_EQ(info.subtypeLabel(), QString::fromLatin1(label));
        const QString l = QString::fromLatin1(label);
        // The expected answer is derived from the label, so an unrecognised code, "JPEG" included,
        // must count as uncompressed.
        EXPECT_EQ(info.isCompressed(), l == QLatin1String("MJPEG") || l == QLatin1String("H.264") || l == QLatin1String("HEVC"));
    }
}

TEST(CaptureFormatInfo, SubtypeTextFromCode)
{
    EXPECT_EQ(CaptureFormatInfo::subtypeText(CaptureDeviceFormat::fourCharCode("420v")), QStringLiteral("420v"));
    // The last byte, 01, is not a printable character, and the whole code is then written as
    // hexadecimal. That text must also survive subtypeLabel unchanged.
    const QString hex = CaptureFormatInfo::subtypeText(0x34323001u);
    EXPECT_EQ(hex, QStringLiteral("0x34323001"));
    EXPECT_EQ(format(0, 1, 1, "0x34323001", {}).subtypeLabel(), hex);
}

// Only the rates of each device range are carried over, not its frame durations. The minimum and
// maximum run across all spans: 5 comes from the first and 60 from the second, even though nothing
// between 30 and 60 is offered.
TEST(CaptureFormatInfo, FromDeviceFormat)
{
    CaptureDeviceFormat device{1280, 720, CaptureDeviceFormat::fourCharCode("jpeg"),
        {{5, 30, MediaTime{1, 30}, MediaTime{1, 5}}, {60, 60, MediaTime{1, 60}, MediaTime{1, 60}}}};
    const auto info = CaptureFormatInfo::fromDeviceFormat(3, device);
    EXPECT_EQ(info.id, 3);
    EXPECT_EQ(info.size, (CaptureSize{1280, 720}));
    EXPECT_EQ(info.subtype, QStringLiteral("jpeg"));
    EXPECT_EQ(info.frameRates, (QList<FrameRateSpan>{{5, 30}, {60, 60}}));
    EXPECT_EQ(info.minFrameRate(), 5);
    EXPECT_EQ(info.maxFrameRate(), 60);
}

// Formats with a counterpart take its code, such as YUYV becoming "yuvs"; GREY and YU12 keep their
// own V4L2 characters, which must still read in the right order.
TEST(CaptureFormatInfo, V4l2PixelFormatsMapOntoSubtypeCodes)
{
    const std::pair<std::uint32_t, const char *> cases[] = {
        {V4L2_PIX_FMT_NV12, "420v"}, {V4L2_PIX_FMT_YUYV, "yuvs"}, {V4L2_PIX_FMT_UYVY, "2vuy"},
        {V4L2_PIX_FMT_MJPEG, "jpeg"}, {V4L2_PIX_FMT_H264, "avc1"}, {V4L2_PIX_FMT_HEVC, "hvc1"},
        {V4L2_PIX_FMT_GREY, "GREY"}, {V4L2_PIX_FMT_YUV420, "YU12"}};
    for (const auto &[pixelFormat, code] : cases) {
        SCOPED_TRACE(code);
        const auto subtype = CaptureDeviceFormat::subTypeForV4l2PixelFormat(pixelFormat);
        EXPECT_EQ(CaptureFormatInfo::subtypeText(subtype), QString::fromLatin1(code));
    }
    // MJPEG from a camera is compressed, never taken for raw video.
    const auto mjpeg = CaptureFormatInfo::fromDeviceFormat(
        0, {640, 480, CaptureDeviceFormat::subTypeForV4l2PixelFormat(V4L2_PIX_FMT_MJPEG), {}});
    EXPECT_TRUE(mjpeg.isCompressed());
}

// A span with equal ends prints one rate, otherwise both ends are joined by an en dash. Each end
// is formatted like a single rate, which is why 29.97 keeps its decimals beside a plain 30.
TEST(CaptureFormatInfo, Labels)
{
    EXPECT_EQ(format(0, 1920, 1080, "420v", {{30, 30}}).label(), QStringLiteral("1920\u00D71080 \u00B7 4:2:0 \u00B7 30 fps"));
    EXPECT_EQ(format(0, 1280, 720, "jpeg", {{5, 30}}).label(), QStringLiteral("1280\u00D7720 \u00B7 MJPEG \u00B7 5\u201330 fps"));
    EXPECT_EQ(format(0, 640, 480, "420v", {{29.97, 30}}).label(),
        QStringLiteral("640\u00D7480 \u00B7 4:2:0 \u00B7 29.97\u201330 fps"));
    EXPECT_TRUE(format(0, 640, 480, "420v", {}).label().endsWith(QStringLiteral("\u00B7 0 fps")));
}

// A rate held by a span is returned as wanted, and otherwise the closest span end is taken: 100 is
// 40 above 60 and 70 above 30, so 60 wins. A small tolerance applies at the ends, so 30.005 is
// returned unchanged instead of being pulled down to 30. No spans give no rate.
TEST(FormatSelection, NearestRate)
{
    EXPECT_FALSE(FormatSelection::nearestRate(30, {}));
    EXPECT_EQ(FormatSelection::nearestRate(30, {{5, 30}}), 30);
    EXPECT_EQ(FormatSelection::nearestRate(30.005, {{5, 30}}), 30.005);
    EXPECT_EQ(FormatSelection::nearestRate(100, {{5, 30}, {50, 60}}), 60);
    EXPECT_EQ(FormatSelection::nearestRate(2, {{5, 30}}), 5);
    // 40 is 10 from both 30 and 50: the smaller wins.
    EXPECT_EQ(FormatSelection::nearestRate(40, {{50, 60}, {5, 30}}), 30);
}

TEST(FormatSelection, ChoosesByTheExamples)
{
    const QList<CaptureFormatInfo> formats{
        format(0, 1920, 1080, "jpeg", {{5, 60}}),
        format(1, 1920, 1080, "420v", {{1, 30}}),
        format(2, 1280, 720, "420v", {{1, 60}}),
    };
    const CaptureSize fullHD{1920, 1080};
    struct Case {
        std::optional<CaptureSize> size;
        std::optional<double> rate;
        qint64 id;
        double chosenRate;
    };
    // At 1920 by 1080, both formats hold 29.97 and the uncompressed 1 wins, but only the JPEG
    // format 0 reaches 60. Without a wanted rate, the highest maximum decides, again 0 at 60. With
    // no size and a wanted 100, formats 0 and 2 both come closest at 60, and the uncompressed 2 is
    // chosen although it is listed later.
    const Case cases[] = {
        {fullHD, 29.97, 1, 29.97},
        {fullHD, 60, 0, 60},
        {fullHD, std::nullopt, 0, 60},
        {std::nullopt, 100, 2, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto choice = FormatSelection::choose(formats, c.size, c.rate);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->first.id, c.id);
        EXPECT_EQ(choice->second, c.chosenRate);
    }
}

TEST(FormatSelection, EdgeCases)
{
    EXPECT_FALSE(FormatSelection::choose({}, std::nullopt, std::nullopt));
    const QList<CaptureFormatInfo> one{format(0, 640, 480, "420v", {{5, 30}})};
    // The size is a strict filter: with only 640 by 480 on offer, another size gives nothing
    // instead of the nearest one.
    EXPECT_FALSE(FormatSelection::choose(one, CaptureSize{1920, 1080}, 30));

    // 0.005 above the maximum still counts as held; the wanted rate is kept.
    auto choice = FormatSelection::choose(one, std::nullopt, 30.005);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->second, 30.005);

    // Two formats equally close to an undeliverable rate: the earlier wins.
    const QList<CaptureFormatInfo> twins{format(0, 640, 480, "420v", {{5, 30}}), format(1, 640, 480, "yuvs", {{5, 30}})};
    // Both formats top out at 30, 20 short of the wanted 50, and both are uncompressed, so only
    // the list order is left to decide.
    choice = FormatSelection::choose(twins, std::nullopt, 50);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->first.id, 0);
    EXPECT_EQ(choice->second, 30);

    // No wanted rate: a compressed format with a higher maximum wins; equal maxima go to uncompressed.
    const QList<CaptureFormatInfo> mixed{format(0, 640, 480, "jpeg", {{5, 60}}), format(1, 640, 480, "420v", {{5, 30}})};
    EXPECT_EQ(FormatSelection::choose(mixed, std::nullopt, std::nullopt)->first.id, 0);
    const QList<CaptureFormatInfo> equal{format(0, 640, 480, "jpeg", {{5, 30}}), format(1, 640, 480, "420v", {{5, 30}})};
    EXPECT_EQ(FormatSelection::choose(equal, std::nullopt, std::nullopt)->first.id, 1);
    // A rate both hold: uncompressed wins even when listed later.
    EXPECT_EQ(FormatSelection::choose(equal, std::nullopt, 25)->first.id, 1);

    // No spans at all: first candidate at 0 without a rate, nothing with one.
    const QList<CaptureFormatInfo> bare{format(0, 640, 480, "420v", {}), format(1, 640, 480, "yuvs", {})};
    choice = FormatSelection::choose(bare, std::nullopt, std::nullopt);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->first.id, 0);
    EXPECT_EQ(choice->second, 0);
    // A wanted rate needs a span to be measured against, as in nearestRate, which gives nothing
    // for an empty list.
    EXPECT_FALSE(FormatSelection::choose(bare, std::nullopt, 30));
}

TEST(CaptureApplied, Summary)
{
    CaptureApplied applied{QStringLiteral("Camera A"), CaptureSize{1920, 1080}, 29.97, QStringLiteral("4:2:0"),
        QStringLiteral("Microphone B"), {QStringLiteral("W1"), QStringLiteral("W2")}};
    // Warnings follow an em dash and are joined by semicolons; the summaries below, which have
    // none, end without the dash.
    EXPECT_EQ(applied.summary(),
        QStringLiteral("Camera A \u00B7 1920\u00D71080 @ 29.97 fps \u00B7 format 4:2:0 \u00B7 mic Microphone B \u2014 W1; W2"));

    // A rate is shown only together with a size, so the 30 fps given here does not appear, while
    // the size in the next case appears without a rate. A missing microphone is stated outright
    // instead of being left out.
    CaptureApplied bare{QStringLiteral("Cam"), std::nullopt, 30.0, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(bare.summary(), QStringLiteral("Cam \u00B7 NO MICROPHONE"));

    CaptureApplied sizeOnly{QStringLiteral("Cam"), CaptureSize{640, 480}, std::nullopt, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(sizeOnly.summary(), QStringLiteral("Cam \u00B7 640\u00D7480 \u00B7 NO MICROPHONE"));
}

TEST(CaptureError, PlainTextForms)
{
    // The text is compared within the same expression that creates the error, while the temporary
    // that what() points into is still alive.
    EXPECT_STREQ(CaptureError::deviceNotFound(QStringLiteral("cam-1")).what(), "deviceNotFound(\"cam-1\")");
    EXPECT_STREQ(CaptureError::notAuthorized().what(), "notAuthorized");
    EXPECT_STREQ(CaptureError::cannotAddInput().what(), "cannotAddInput");
    EXPECT_STREQ(CaptureError::cannotAddOutput().what(), "cannotAddOutput");
    EXPECT_STREQ(CaptureError::notConfigured().what(), "notConfigured");
    EXPECT_STREQ(CaptureError::alreadyRecording().what(), "alreadyRecording");
    // Equality covers the device identifier as well as the kind of error.
    EXPECT_EQ(CaptureError::deviceNotFound(QStringLiteral("a")), CaptureError::deviceNotFound(QStringLiteral("a")));
    EXPECT_FALSE(CaptureError::deviceNotFound(QStringLiteral("a")) == CaptureError::deviceNotFound(QStringLiteral("b")));
}
