// The recorder is fed frames directly, with the times a camera would give
// them, so a slow camera's minutes of media take no minutes of test time.
#include "../src/CaptureMovieRecorder.h"

#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace quil;
using quil::test::MediaFixtures;

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr int kSampleRate = 48000;

ffmpeg::FramePtr pictureFrame(int width, int height, int shade)
{
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    std::memset(frame->data[0], shade, size_t(frame->linesize[0]) * size_t(height));
    std::memset(frame->data[1], 128, size_t(frame->linesize[1]) * size_t(height / 2));
    std::memset(frame->data[2], 128, size_t(frame->linesize[2]) * size_t(height / 2));
    return frame;
}

ffmpeg::FramePtr soundFrame(int samples)
{
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSampleRate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    std::memset(frame->data[0], 0, size_t(samples) * sizeof(float));
    return frame;
}

// Where the last video packet on disk ends, in seconds; 0 while the file holds none.
double writtenVideoSeconds(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(30000))
        return 0;
    double end = 0;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2)
            end = std::max(end, fields[0].toDouble() + fields[1].toDouble());
    }
    return end;
}

} // namespace

TEST(CaptureMovieRecorder, ASlowCameraStillGetsAFragmentEveryTwoSecondsOfMedia)
{
    // The camera promises 30 frames a second but, in low light, delivers three.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.mp4"));
    capture::MovieRecorder recorder;
    recorder.setInputFormats(capture::MovieRecorder::VideoFormat{160, 120, MediaTime(1, 30), false},
                             capture::MovieRecorder::AudioFormat{kSampleRate, 1});
    std::atomic<int> finishes{0};
    std::atomic<bool> failed{false};
    recorder.start(path, [&](const QString &, const std::optional<CaptureMovieFileOutput::FinishError> &error) {
        failed = error.has_value();
        ++finishes;
    });

    constexpr int kSeconds = 12;
    constexpr int kFramesPerSecond = 3;
    constexpr int kSoundChunks = 10; // per second
    const std::int64_t startNs = 5 * kSecondNs;
    const ffmpeg::FramePtr sound = soundFrame(kSampleRate / kSoundChunks);
    for (int second = 0; second < kSeconds; ++second) {
        for (int chunk = 0; chunk < kSoundChunks; ++chunk) {
            recorder.audioFrame(sound.get(), startNs + second * kSecondNs + chunk * (kSecondNs / kSoundChunks));
        }
        for (int frame = 0; frame < kFramesPerSecond; ++frame) {
            const ffmpeg::FramePtr picture = pictureFrame(160, 120, 40 + 15 * (second % 10));
            recorder.videoFrame(picture.get(), startNs + second * kSecondNs + frame * (kSecondNs / kFramesPerSecond));
        }
    }

    // Still recording: everything up to the last closed fragment is on disk,
    // which is what a crash now would leave.
    double written = 0;
    const bool caughtUp = test::waitFor([&] {
        written = writtenVideoSeconds(path);
        return written >= kSeconds - 2.5;
    }, std::chrono::seconds(30));
    EXPECT_TRUE(caughtUp) << "only " << written << " s of " << kSeconds << " s on disk";
    EXPECT_TRUE(recorder.isRecording());

    recorder.stop();
    ASSERT_TRUE(test::waitFor([&] { return finishes.load() > 0; }));
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(recorder.recordedFrameCount(), quint64(kSeconds * kFramesPerSecond));
    EXPECT_NEAR(writtenVideoSeconds(path), kSeconds - 1.0 / kFramesPerSecond + 1.0 / 30, 0.05);
}

// A stop that comes right as the take starts, before the camera's first
// picture, still lets that picture in: the take is a movie, not an empty file.
// A camera that sends nothing more does not keep the take open.
TEST(CaptureMovieRecorder, AStopBeforeTheFirstPictureEndsTheTakeWithIt)
{
    QTemporaryDir dir;
    for (const bool pictureComes : {true, false}) {
        SCOPED_TRACE(pictureComes ? "the picture comes" : "the camera stalls");
        const QString path = dir.filePath(pictureComes ? QStringLiteral("one.mp4") : QStringLiteral("none.mp4"));
        capture::MovieRecorder recorder;
        recorder.setInputFormats(capture::MovieRecorder::VideoFormat{160, 120, MediaTime(1, 30), false}, std::nullopt);
        std::atomic<int> finishes{0};
        std::atomic<bool> failed{false};
        recorder.start(path, [&](const QString &, const std::optional<CaptureMovieFileOutput::FinishError> &error) {
            failed = error.has_value();
            ++finishes;
        });
        recorder.stop();
        EXPECT_FALSE(recorder.isRecording());
        if (pictureComes) {
            const ffmpeg::FramePtr picture = pictureFrame(160, 120, 90);
            recorder.videoFrame(picture.get(), 5 * kSecondNs);
            const ffmpeg::FramePtr late = pictureFrame(160, 120, 120);
            recorder.videoFrame(late.get(), 5 * kSecondNs + kSecondNs / 30);
        }
        ASSERT_TRUE(test::waitFor([&] { return finishes.load() > 0; }));
        EXPECT_EQ(finishes.load(), 1);
        EXPECT_EQ(recorder.recordedFrameCount(), pictureComes ? 1u : 0u);
        if (pictureComes) {
            EXPECT_FALSE(failed.load());
            EXPECT_GT(writtenVideoSeconds(path), 0.0);
        }
    }
}
