/*
 * Makes small movies in a temporary folder, runs them through CompositionWriter, MediaJoiner or
 * ImageGenerator, and examines what was written. backToBack turns file paths into the composition
 * that both the writer and the joiner take. Results come back as probe JSON, decoded frames, or
 * raw samples from soundOfWhole, whose loudness peak measures over a stretch of time. The helpers
 * that run ffmpeg record a failure without stopping the test, so several tests ask HasFailure
 * before they use a movie they have just made.
 */
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/CompositionWriter.h>
#include <QuilPlatform/ImageGenerator.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/MediaJoiner.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/FileSizeLimit.h>
#include <QuilTestSupport/MediaFixtures.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace quil;
using quil::test::MediaFixtures;
using quil::test::MovieRecipe;

namespace {

// Every file's whole length, one after the other, as the engine lays them out.
MediaComposition backToBack(const QStringList &paths, QSizeF size, int rate)
{
    MediaComposition composition;
    composition.renderSize = size;
    composition.frameRate = rate;
    for (const QString &path : paths) {
        const MediaAsset asset = MediaAsset::open(path);
        // Dereferenced without a check, so each path must have a video track. A file that cannot
        // be opened has already thrown in open.
        const auto video = *asset.firstTrack(MediaAsset::TrackKind::Video);
        MediaComposition::Segment segment;
        segment.path = path;
        segment.videoTrack = video.index;
        // The running total before this segment is added. Parts of 1 s and 1.5 s therefore start
        // at 0 and 1 s, and the composition ends up 2.5 s long.
        segment.start = composition.duration;
        segment.videoDuration = video.timeRange.duration();
        segment.rotationDegrees = video.rotationDegrees;
        // A file without sound leaves the segment's audio fields at their defaults.
        if (const auto audio = asset.firstTrack(MediaAsset::TrackKind::Audio)) {
            segment.audioTrack = audio->index;
            // Sound often ends a little after the picture, because AAC comes in whole packets.
            // Clipping it to the picture's length keeps it from running into the next segment,
            // which starts where this picture ends.
            segment.audioRange = audio->timeRange.intersected(MediaTimeRange(MediaTime::zero(), segment.videoDuration));
        }
        composition.segments.append(segment);
        composition.duration += segment.videoDuration;
    }
    return composition;
}

// Runs the ffmpeg program quietly and expects it to succeed.
void runFFmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    // With -nostdin and no -y, ffmpeg gives up when the output exists instead of asking, so each
    // call needs a path not yet in use.
    ffmpeg.start(MediaFixtures::ffmpegProgram(),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    // These only record a failure and return to the caller. A test that cannot go on without the
    // file has to check HasFailure itself.
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
}

// A movie at `path` of FFmpeg's test picture and a 440 Hz tone, made by the
// ffmpeg program with H.264 and AAC and the further `options`.
void makeTestMovie(const QString &path, const QString &picture, const QString &tone, const QStringList &options)
{
    // The options stand after both inputs and before the path, so ffmpeg applies them to the
    // output. That lets callers add filters, muxer flags, -an or another -f.
    runFFmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=") + picture, QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:") + tone,
                          QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac")}
              + options + QStringList{path});
}

// The movie's sound as 48 kHz mono 16-bit samples, decoded by the ffmpeg program.
QByteArray decodeMonoSound(const QString &path)
{
    QProcess decode;
    // Raw s16le has no header, and the fixed rate and single channel make sample n the sound at n
    // / 48000 seconds whatever the movie holds. peak depends on this layout.
    decode.start(MediaFixtures::ffmpegProgram(),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    // QProcess collects the output while it waits, so the whole sound can be read at once
    // afterwards.
    EXPECT_TRUE(decode.waitForFinished(60000));
    return decode.readAllStandardOutput();
}

// Writes the whole of `take` at 160x120 and 30 frames per second to `output`
// and returns the written sound.
QByteArray soundOfWhole(const QString &take, const QString &output)
{
    CompositionWriter::VideoSettings video;
    video.size = QSize(160, 120);
    // The composition's size and the video settings' size are given separately and agree here, so
    // the picture is not scaled to a second size.
    CompositionWriter::write(backToBack({take}, QSizeF(160, 120), 30), output, MovieFileType::MPEG4, video,
                             CancelToken());
    return decodeMonoSound(output);
}

// The loudest sample between two times, in seconds.
int peak(const QByteArray &sound, double from, double to)
{
    // The samples are little-endian, so this direct view needs a little-endian host.
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    int loudest = 0;
    // Two bytes make a sample, hence size / 2. From 0.1 to 0.4 s this covers samples 4800 up to
    // but not including 19200. A stretch past the end, or an empty sound, gives 0.
    for (qsizetype i = qsizetype(from * 48000); i < qsizetype(to * 48000) && i < sound.size() / 2; ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    return loudest;
}

// Returns the first stream of the given codec type, or an empty object if there is none. Values of
// an empty object read as empty strings and zeros, so a missing stream fails the comparisons
// instead of crashing.
QJsonObject firstStream(const QString &path, const QString &type)
{
    for (const auto &value : MediaFixtures::probe(path).value(QStringLiteral("streams")).toArray()) {
        if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return value.toObject();
    }
    return {};
}

} // namespace

TEST(CompositionWriter, EvenSizeTable)
{
    struct Case {
        QSizeF requested;
        QSize written;
    };
    // The fraction goes first, then an odd number drops to the even one below: 1279.9 becomes 1279
    // and then 1278, and 99.99 becomes 98. Anything that would end below 2, such as 1, 0 or -5,
    // becomes 2.
    const Case cases[] = {{{1920, 1080}, {1920, 1080}}, {{1279.9, 720}, {1278, 720}}, {{161, 121}, {160, 120}},
                          {{1, 0}, {2, 2}},             {{-5, 99.99}, {2, 98}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested.width() << "x" << c.requested.height());
        EXPECT_EQ(CompositionWriter::evenSize(c.requested), c.written);
    }
}

TEST(CompositionWriter, WritesAtTheFrameSizeRateAndLength)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"),
        MovieRecipe::sized(320, 240, 1.0, true));
    // This part differs from the first in size, length and frame rate, and the output matches
    // neither part. The writer has to scale both pictures and bring both onto one 25 per second
    // grid.
    MovieRecipe recipe = MovieRecipe::sized(160, 120, 1.5, false);
    recipe.frameRate = 24;
    const QString b = MediaFixtures::makeMovie(dir.path(), QStringLiteral("b.mp4"), recipe);
    const QString output = dir.filePath(QStringLiteral("out.mov"));
    CompositionWriter::VideoSettings video;
    video.size = QSize(200, 100);
    video.averageBitRate = 1'000'000;
    video.keyFrameInterval = 50;
    CompositionWriter::write(backToBack({a, b}, QSizeF(200, 100), 25), output, MovieFileType::QuickTime, video,
                             CancelToken());
    const QJsonObject picture = firstStream(output, QStringLiteral("video"));
    EXPECT_EQ(picture.value(QStringLiteral("width")).toInt(), 200);
    EXPECT_EQ(picture.value(QStringLiteral("height")).toInt(), 100);
    EXPECT_EQ(picture.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("25/1"));
    EXPECT_EQ(picture.value(QStringLiteral("nb_frames")).toString().toInt(), 63); // 2.5 s at 25, rounded
    // Both parts are 4:3 and the output is 2:1. The pixels must still be square, so the shape may
    // not be reached by a stretched aspect ratio in the header.
    EXPECT_EQ(picture.value(QStringLiteral("sample_aspect_ratio")).toString(), QStringLiteral("1:1"));
    const QJsonObject sound = firstStream(output, QStringLiteral("audio"));
    EXPECT_EQ(sound.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
    // An AAC packet holds 1024 samples, about 21 ms at 48 kHz, so the length can be off by roughly
    // one packet.
    EXPECT_NEAR(sound.value(QStringLiteral("duration")).toString().toDouble(), 2.5, 0.03);
    // The probe names the whole MP4 and QuickTime family in one comma-separated list, so the test
    // looks for a part of it and not for an equal string.
    EXPECT_TRUE(MediaFixtures::probe(output)
                    .value(QStringLiteral("format"))
                    .toObject()
                    .value(QStringLiteral("format_name"))
                    .toString()
                    .contains(QStringLiteral("mov")));
}

TEST(CompositionWriter, CancelledWriteThrows)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"),
        MovieRecipe::sized(160, 120, 1.0, true));
    CancelToken token;
    // Cancelled before the write begins, so the result does not depend on how fast the machine is.
    token.cancel();
    CompositionWriter::VideoSettings video;
    video.size = QSize(160, 120);
    EXPECT_THROW(CompositionWriter::write(backToBack({a}, QSizeF(160, 120), 30), dir.filePath(QStringLiteral("o.mp4")),
                                          MovieFileType::MPEG4, video, token),
                 CancellationError);
}

TEST(MediaJoiner, RefusesPartsOfAnotherEncodingBeforeWriting)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"),
        MovieRecipe::sized(160, 120, 1.0, true));
    // Only the frame size differs from the first part. That is enough, since packets of 176x144
    // cannot follow under a stream description for 160x120.
    const QString b = MediaFixtures::makeMovie(dir.path(), QStringLiteral("b.mp4"),
        MovieRecipe::sized(176, 144, 1.0, true));
    const QString output = dir.filePath(QStringLiteral("joined.mp4"));
    try {
        MediaJoiner::join(backToBack({a, b}, QSizeF(1, 1), 1), output, MovieFileType::MPEG4, CancelToken());
        // Reached only if join returns. FAIL records the failure and leaves the test, so the
        // handler below sees nothing but a real throw.
        FAIL() << "joined parts of two encodings";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("FFmpeg"));
        // The message must name the part that does not fit, not the first one, which sets the
        // encoding.
        EXPECT_TRUE(error.description().contains(b)) << error.what();
    }
    // The parts have to be compared before the output is created, or a refused join would leave a
    // file behind.
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST(MediaJoiner, JoinsPartsOfOneEncodingWithoutDecoding)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"),
        MovieRecipe::sized(160, 120, 1.0, true));
    const QString output = dir.filePath(QStringLiteral("joined.mp4"));
    // The render size of 1x1 and the rate of 1 would show if the joiner used them. It is expected
    // to carry the packets over as they are: three parts of 30 frames give 90.
    MediaJoiner::join(backToBack({a, a, a}, QSizeF(1, 1), 1), output, MovieFileType::MPEG4, CancelToken());
    const QJsonObject picture = firstStream(output, QStringLiteral("video"));
    EXPECT_EQ(picture.value(QStringLiteral("nb_frames")).toString().toInt(), 90);
    EXPECT_NEAR(firstStream(output, QStringLiteral("audio")).value(QStringLiteral("duration")).toString().toDouble(),
                3.0, 0.05);
    // The count above comes from the file's index, which can be right even if packets do not
    // decode. Decoding proves that the joined stream plays to its end.
    EXPECT_EQ(MediaFixtures::decodeFrames(output).size(), 90);
}

// The index before the samples, as players and uploaders want it.
void expectIndexFirst(const QString &path)
{
    const QList<QByteArray> boxes = MediaFixtures::topLevelBoxes(path);
    // indexOf gives -1 for a box that is absent, and a missing moov would then pass as being
    // first. Both must be present before their order means anything.
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << path.toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << path.toStdString();
}

TEST(MediaJoiner, JoinsTakesInFragmentsAndSilentPartsWithTheIndexFirst)
{
    QTemporaryDir dir;
    const QString picture = QStringLiteral("size=160x120:rate=30:duration=1");
    const QString tone = QStringLiteral("duration=1");
    // One encoding for all, without B-frames as the recorder encodes.
    const QStringList encoding{QStringLiteral("-g"), QStringLiteral("15"), QStringLiteral("-bf"), QStringLiteral("0")};
    const QString plain = dir.filePath(QStringLiteral("plain.mp4"));
    makeTestMovie(plain, picture, tone, encoding);
    // As the recorder writes takes: an empty index and the samples in fragments.
    const QString take = dir.filePath(QStringLiteral("take.mp4"));
    // A keyframe comes at least every 15 frames, half a second at this rate, and frag_keyframe
    // opens a fragment at each. The one-second take therefore holds more than one fragment, and
    // its samples cannot be found through the index alone.
    makeTestMovie(take, picture, tone,
                  encoding + QStringList{QStringLiteral("-movflags"), QStringLiteral("+frag_keyframe+empty_moov+default_base_moof")});
    const QString silent = dir.filePath(QStringLiteral("silent.mp4"));
    // The tone is still an input, but -an drops it. The picture is encoded like the others while
    // the file has no audio track at all.
    makeTestMovie(silent, picture, tone, encoding + QStringList{QStringLiteral("-an")});
    // makeTestMovie only records failures, so stop here before joining files that may not exist.
    ASSERT_FALSE(testing::Test::HasFailure());

    for (const MovieFileType type : {MovieFileType::MPEG4, MovieFileType::QuickTime}) {
        const QString output = dir.filePath(type == MovieFileType::MPEG4 ? QStringLiteral("joined.mp4")
                                                                         : QStringLiteral("joined.mov"));
        MediaJoiner::join(backToBack({plain, take, silent}, QSizeF(1, 1), 1), output, type, CancelToken());
        expectIndexFirst(output);
        EXPECT_EQ(firstStream(output, QStringLiteral("video")).value(QStringLiteral("nb_frames")).toString().toInt(), 90);
        // The last part has no sound, yet the audio track must reach 3 s. Its second has to be
        // accounted for and not simply left off the end.
        EXPECT_NEAR(firstStream(output, QStringLiteral("audio")).value(QStringLiteral("duration")).toString().toDouble(),
                    3.0, 0.05);
        EXPECT_EQ(MediaFixtures::decodeFrames(output).size(), 90);
    }
}

TEST(ImageGenerator, WritesAnUprightJpeg)
{
    QTemporaryDir dir;
    MovieRecipe recipe = MovieRecipe::sized(160, 120, 1.0, false);
    recipe.rotationDegrees = 270;
    recipe.frameCounter = true;
    // With a keyframe at every frame, the picture at any time can be decoded without the ones
    // before it.
    recipe.keyframeInterval = 1;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    const QString jpeg = dir.filePath(QStringLiteral("take.jpg"));
    const ImageGenerator upright(take, ImageGenerator::Orientation::Upright);
    EXPECT_EQ(upright.writeJpeg(MediaTime(1, 2), jpeg, 85, CancelToken()), ImageGenerator::JpegResult::Written);
    const QImage image(jpeg);
    // The stored picture is 160x120. Turning it by 270 degrees swaps the sides.
    EXPECT_EQ(image.size(), QSize(120, 160));
    // The counter starts at 0 and the movie runs at 30 frames per second, so half a second in is
    // frame 15.
    EXPECT_EQ(MediaFixtures::readFrameCounter(image), 15);

    // Writes to the same path again. The sides change from 120x160 to 160x120, which shows that an
    // existing picture is replaced.
    const ImageGenerator stored(take, ImageGenerator::Orientation::AsStored);
    EXPECT_EQ(stored.writeJpeg(MediaTime(1, 2), jpeg, 85, CancelToken()), ImageGenerator::JpegResult::Written);
    EXPECT_EQ(QImage(jpeg).size(), QSize(160, 120));

    // A destination that cannot be created is reported through the result, while a source that
    // cannot be opened throws, as the end of this test expects.
    EXPECT_EQ(upright.writeJpeg(MediaTime(1, 2), dir.filePath(QStringLiteral("no/such/folder.jpg")), 85, CancelToken()),
              ImageGenerator::JpegResult::CannotCreateDestination);
    {
        // A full disk: the picture already there stays whole.
        const QByteArray before = [&] {
            QFile file(jpeg);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // Has to exceed the limit set next, or the write would have room and succeed. It also
        // catches a failed read above, which leaves the array empty.
        ASSERT_GT(before.size(), 1024);
        const test::FileSizeLimit limit(1024);
        // If the limit could not be put in force, the write would succeed and the test would say
        // nothing about a full disk.
        ASSERT_TRUE(limit.isActive());
        const auto result = upright.writeJpeg(MediaTime(1, 2), jpeg, 85, CancelToken());
        EXPECT_EQ(result, ImageGenerator::JpegResult::WriteFailed);
        QFile file(jpeg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The old picture is the stored orientation and the failed one was upright, so a partial
        // and a complete replacement would both show as a difference.
        EXPECT_EQ(file.readAll(), before);
    }
    EXPECT_THROW(ImageGenerator(dir.filePath(QStringLiteral("missing.mp4")), ImageGenerator::Orientation::Upright)
                     .writeJpeg(MediaTime::zero(), jpeg, 85, CancelToken()),
                 PlatformError);
}

TEST(CompositionWriter, SoundAfterAGapKeepsItsOwnTime)
{
    QTemporaryDir dir;
    // Half a second of tone, a half-second gap in the timestamps, then a second of tone.
    const QString take = dir.filePath(QStringLiteral("gap.mp4"));
    // The filter adds half a second to each timestamp from 0.5 s on. The 1.5 s of tone then fill 0
    // to 0.5 s and 1 to 2 s, as long as the picture. Dividing by TB turns seconds into timestamp
    // units, and the quotes keep the commas from ending the filter.
    makeTestMovie(take, QStringLiteral("size=160x120:rate=30:duration=2"), QStringLiteral("duration=1.5"),
                  {QStringLiteral("-af"), QStringLiteral("asetpts='if(gte(T,0.5),PTS+0.5/TB,PTS)'")});
    ASSERT_FALSE(testing::Test::HasFailure());
    const QByteArray sound = soundOfWhole(take, dir.filePath(QStringLiteral("out.mp4")));
    // Each stretch stays 0.1 s clear of the edges at 0.5, 1 and 2 s, where encoding can smear the
    // sound.
    EXPECT_GT(peak(sound, 0.1, 0.4), 1200);
    // If samples were laid end to end with their timestamps ignored, the tone would go on here and
    // end at 1.5 s. The bound is above zero because lossy coding may leave a faint trace.
    EXPECT_LT(peak(sound, 0.6, 0.9), 200);
    EXPECT_GT(peak(sound, 1.1, 1.9), 1200);
}

TEST(CompositionWriter, SoundWhoseChannelsChangeMidStreamIsResampledAnew)
{
    QTemporaryDir dir;
    // A stereo second followed by a mono one in one stream, as a broadcast
    // recording or a cut-together file can hold.
    auto part = [&](const char *name, int channels, int offset) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        // MPEG-TS has no index, so two files can be joined by appending their bytes. The offset
        // puts the mono second where the stereo one ends, and zero muxdelay and muxpreload keep
        // the muxer from adding a delay of its own.
        makeTestMovie(path, QStringLiteral("size=160x120:rate=30:duration=1"), QStringLiteral("duration=1"),
                      {QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-output_ts_offset"),
                       QString::number(offset), QStringLiteral("-muxdelay"), QStringLiteral("0"),
                       QStringLiteral("-muxpreload"), QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("mpegts")});
        QFile file(path);
        // An ASSERT returns without a value, which a lambda that returns bytes does not allow.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QString take = dir.filePath(QStringLiteral("mixed.ts"));
    {
        const QByteArray bytes = part("stereo.ts", 2, 0) + part("mono.ts", 1, 1);
        // The file closes with this block, so all its bytes are on disk before the writer opens
        // it.
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const QByteArray sound = soundOfWhole(take, dir.filePath(QStringLiteral("out.mp4")));
    EXPECT_GT(peak(sound, 0.2, 0.9), 1200);
    // Sound after the change from two channels to one. It would be quiet if the samples in the new
    // layout were dropped.
    EXPECT_GT(peak(sound, 1.1, 1.8), 1200);
}

TEST(CompositionWriter, DamagedSamplesAreLeftOutAndTheRestIsWritten)
{
    QTemporaryDir dir;
    // x264's usual preset (CABAC, B-frames): its decoder reports damage with -1.
    const QString take = dir.filePath(QStringLiteral("take.mp4"));
    // faststart puts the index before the samples, so damage that begins after the mdat header
    // cannot reach it.
    makeTestMovie(take, QStringLiteral("size=320x240:rate=30:duration=3"), QStringLiteral("duration=3"),
                  {QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    ASSERT_FALSE(testing::Test::HasFailure());
    QByteArray bytes;
    {
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // Scribble over the samples, not the index: decoders then report damage
    // in their own ways (-1, invalid data) on some packets.
    const qsizetype mdat = bytes.indexOf("mdat");
    // A box starts with a four-byte size followed by its type, so the size lies just before the
    // name. A name that was not found gives -1 and stops here too.
    ASSERT_GT(mdat, 4);
    const auto *size = reinterpret_cast<const uchar *>(bytes.constData() + mdat - 4);
    // The size is big-endian and counts from its own first byte. With the name at 5004 and the
    // bytes 00 03 0D 40, which make 200000, the box ends at 205000.
    const qsizetype end = mdat - 4 + ((qsizetype(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | size[3]);
    ASSERT_LE(end, bytes.size());
    // A fixed seed gives the same numbers on each run, so the same input is damaged in the same
    // places.
    std::mt19937 random(3);
    for (int i = 0; i < 40; ++i) {
        // Spares the first 2000 bytes from the name on. The highest start is end - 101, so the
        // eight bytes stay inside the box. The box must be longer than 2100 bytes for the modulus
        // to work.
        const qsizetype at = mdat + 2000 + qsizetype(random() % quint32(end - mdat - 2100));
        for (int j = 0; j < 8; ++j)
            bytes[at + j] = char(random() & 0xff);
    }
    {
        // WriteOnly empties the file first. The length has not changed, so the offsets in the
        // index still point at the right samples.
        QFile file(take);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    const QByteArray sound = soundOfWhole(take, output);
    // Damaged pictures must not shorten the movie: 3 s at 30 frames per second still make 90
    // frames.
    EXPECT_EQ(firstStream(output, QStringLiteral("video")).value(QStringLiteral("nb_frames")).toString().toInt(), 90);
    // Two bytes make a sample, and the length may be off by one AAC packet of 1024 samples. Sound
    // that is lost must therefore not pull later sound forward.
    EXPECT_NEAR(double(sound.size() / 2), 3.0 * 48000, 1024);
    // Asks for a still from the middle of the same damaged file, which the image path has to
    // survive as well.
    EXPECT_EQ(ImageGenerator(take, ImageGenerator::Orientation::Upright)
                  .writeJpeg(MediaTime(3, 2), dir.filePath(QStringLiteral("take.jpg")), 85, CancelToken()),
              ImageGenerator::JpegResult::Written);
}
