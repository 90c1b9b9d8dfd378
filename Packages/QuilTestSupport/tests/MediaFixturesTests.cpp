/*
 * Makes small movies from recipes and checks that the files hold what the recipe asked for.
 * Results are examined through ffprobe's JSON, through decoded frames, and through the frame
 * counter, a number drawn into each picture that can be read back from its pixels. Comparing that
 * number with the frame's position shows whether pictures were lost, repeated or reordered. The
 * last test covers the cache shared by makers, which it points at an empty folder through an
 * environment variable.
 */
#include <QuilTestSupport/MediaFixtures.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using quil::test::MediaFixtures;
using quil::test::MovieRecipe;

namespace {

// Picks the streams whose codec_type matches. Absent JSON keys read as empty values, so a probe
// without streams gives an empty array, not an error.
QJsonArray streamsOfType(const QJsonObject &probe, const QString &type)
{
    QJsonArray found;
    for (const QJsonValue &stream : probe.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            found.append(stream);
    }
    return found;
}

// A missing format, tag list or tag gives an empty string.
QString formatTag(const QJsonObject &probe, const QString &tag)
{
    return probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject().value(tag).toString();
}

// Leaves size, rate and length at the recipe's defaults, which the tests see as 320x240 at 30
// frames per second for 2 seconds, hence 60 frames.
MovieRecipe counterRecipe()
{
    MovieRecipe recipe;
    recipe.audio = false;
    recipe.frameCounter = true;
    return recipe;
}

} // namespace

class MediaFixturesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so file names such as count.mp4 can
    // repeat between tests without clashing.
    QTemporaryDir m_dir;
};

TEST_F(MediaFixturesTest, FrameCounterReadsBackEveryFrameAfterCompression)
{
    const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("count.mp4"), counterRecipe());
    const QList<QImage> frames = MediaFixtures::decodeFrames(path);
    ASSERT_EQ(frames.size(), 60);
    for (int i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].size(), QSize(320, 240));
        // Position and drawn number must agree, which a dropped or doubled frame would break from
        // that point on.
        EXPECT_EQ(MediaFixtures::readFrameCounter(frames[i]), i);
    }
}

TEST_F(MediaFixturesTest, FrameCounterSurvivesScaling)
{
    const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("count.mp4"), counterRecipe());
    // Half size, a size with another aspect ratio (11:9 instead of 4:3) that squeezes the pattern
    // unevenly, and double size.
    for (const QSize size : {QSize(160, 120), QSize(176, 144), QSize(640, 480)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QList<QImage> frames = MediaFixtures::decodeFrames(path, size);
        ASSERT_EQ(frames.size(), 60);
        for (int i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].size(), size);
            EXPECT_EQ(MediaFixtures::readFrameCounter(frames[i]), i);
        }
    }
    // Scaled again after decoding, as a view or thumbnail would.
    const QImage frame = MediaFixtures::decodeFrames(path).at(41);
    EXPECT_EQ(MediaFixtures::readFrameCounter(frame.scaled(96, 72, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 41);
}

TEST_F(MediaFixturesTest, FrameCounterReadsInAnyQuarterTurn)
{
    MovieRecipe recipe = counterRecipe();
    // Half a second is 15 frames, numbered 0 to 14, so frame 13 exists.
    recipe.seconds = 0.5;
    const QImage frame = MediaFixtures::decodeFrames(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("c.mp4"), recipe)).at(13);
    // At 90 and 270 degrees width and height swap as well.
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        EXPECT_EQ(MediaFixtures::readFrameCounter(frame.transformed(QTransform().rotate(degrees))), 13);
    }
    // As a player shows a movie with rotation metadata (ffmpeg applies it by default).
    recipe.rotationDegrees = 90;
    const QString rotated = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("r.mp4"), recipe);
    QProcess ffmpeg;
    // The select filter counts from 0, so n=7 is the picture that carries the number 7. The
    // backslash reaches ffmpeg and keeps the comma from ending the filter; no shell is involved.
    ffmpeg.start(MediaFixtures::ffmpegProgram(),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), rotated,
                  QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,7)"), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-y"), m_dir.filePath(QStringLiteral("shown.png"))});
    // Only tells that ffmpeg ended in time. If it failed, no picture was written, the image loads
    // as null and the size check below catches it.
    ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
    const QImage shown(m_dir.filePath(QStringLiteral("shown.png")));
    // The stored 320x240 picture is shown after a quarter turn, so the sides are swapped.
    EXPECT_EQ(shown.size(), QSize(240, 320));
    EXPECT_EQ(MediaFixtures::readFrameCounter(shown), 7);
}

TEST_F(MediaFixturesTest, FrameCounterWorksWithOtherCodecs)
{
    // For these two the encoder's name is also the codec name ffprobe reports, so one string
    // serves for both.
    for (const char *codec : {"mpeg4", "mjpeg"}) {
        SCOPED_TRACE(codec);
        MovieRecipe recipe = counterRecipe();
        recipe.videoCodec = QString::fromLatin1(codec);
        recipe.seconds = 1;
        const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("%1.mov").arg(codec), recipe);
        EXPECT_EQ(streamsOfType(MediaFixtures::probe(path), QStringLiteral("video"))
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("codec_name"))
                      .toString(),
                  QString::fromLatin1(codec));
        const QList<QImage> frames = MediaFixtures::decodeFrames(path);
        ASSERT_EQ(frames.size(), 30);
        for (int i = 0; i < frames.size(); ++i)
            EXPECT_EQ(MediaFixtures::readFrameCounter(frames[i]), i);
    }
}

TEST_F(MediaFixturesTest, ImagesWithoutCounterReadAsNone)
{
    MovieRecipe recipe;
    recipe.audio = false;
    recipe.seconds = 0.5;
    const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("plain.mp4"), recipe);
    // Ordinary movie pictures must not be mistaken for a counter: -1 stands for none, since 0 is a
    // valid frame number.
    for (const QImage &frame : MediaFixtures::decodeFrames(path))
        EXPECT_EQ(MediaFixtures::readFrameCounter(frame), -1);

    EXPECT_EQ(MediaFixtures::readFrameCounter(QImage()), -1);
    // Solid pictures offer no contrast to read a number from, whatever their brightness.
    for (const Qt::GlobalColor colour : {Qt::black, Qt::white, Qt::gray, Qt::red}) {
        QImage uniform(320, 240, QImage::Format_RGB32);
        uniform.fill(colour);
        EXPECT_EQ(MediaFixtures::readFrameCounter(uniform), -1);
    }
    // Smaller than any picture the counter is read from above; it has to be turned down like the
    // others.
    QImage tiny(4, 4, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    EXPECT_EQ(MediaFixtures::readFrameCounter(tiny), -1);
}

TEST_F(MediaFixturesTest, MovieHasTheRequestedStreams)
{
    MovieRecipe recipe;
    // Size, rate and length differ from the defaults, so a recipe field that is ignored shows up.
    recipe.width = 640;
    recipe.height = 360;
    recipe.frameRate = 25;
    recipe.seconds = 1.5;
    recipe.audioSampleRate = 44100;
    recipe.audioChannels = 1;
    const QJsonObject probe = MediaFixtures::probe(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("both.mp4"), recipe));

    const QJsonArray video = streamsOfType(probe, QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    const QJsonObject v = video.at(0).toObject();
    EXPECT_EQ(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(v.value(QStringLiteral("width")).toInt(), 640);
    EXPECT_EQ(v.value(QStringLiteral("height")).toInt(), 360);
    // ffprobe gives the rate as a fraction and the frame count as text, hence the string
    // comparisons.
    EXPECT_EQ(v.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("25/1"));
    // 25 frames per second for 1.5 seconds is 37.5, which ends up as 38 whole frames.
    EXPECT_EQ(v.value(QStringLiteral("nb_frames")).toString(), QStringLiteral("38"));

    const QJsonArray audio = streamsOfType(probe, QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1);
    const QJsonObject a = audio.at(0).toObject();
    EXPECT_EQ(a.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(a.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_EQ(a.value(QStringLiteral("channels")).toInt(), 1);

    const double duration = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // The tolerance is needed because streams end on whole frames: 38 pictures at 25 per second
    // already last 1.52 seconds.
    EXPECT_NEAR(duration, 1.5, 0.1);
    // The brand of an MP4 whose recipe names none.
    EXPECT_EQ(formatTag(probe, QStringLiteral("major_brand")), QStringLiteral("isom"));
}

TEST_F(MediaFixturesTest, PicturesCanStartAfterTheSound)
{
    MovieRecipe recipe = MovieRecipe::sized(160, 120, 1.0);
    // The start is added to the length, not taken from it: pictures run from 0.5 to 1.5 seconds
    // and still number 30, while the sound runs from 0 to 1.5.
    recipe.videoStartSeconds = 0.5;
    const QJsonObject probe = MediaFixtures::probe(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("late.mp4"), recipe));
    const QJsonObject v = streamsOfType(probe, QStringLiteral("video")).at(0).toObject();
    EXPECT_NEAR(v.value(QStringLiteral("start_time")).toString().toDouble(), 0.5, 0.01);
    EXPECT_EQ(v.value(QStringLiteral("nb_frames")).toString(), QStringLiteral("30"));
    const QJsonObject a = streamsOfType(probe, QStringLiteral("audio")).at(0).toObject();
    EXPECT_NEAR(a.value(QStringLiteral("start_time")).toString().toDouble(), 0, 0.01);
    EXPECT_NEAR(a.value(QStringLiteral("duration")).toString().toDouble(), 1.5, 0.05);
}

TEST_F(MediaFixturesTest, AudioOnlyAndVideoOnly)
{
    // Each half checks that the unwanted stream is absent and also that the other one is still
    // there.
    MovieRecipe audioOnly;
    audioOnly.video = false;
    const QJsonObject a = MediaFixtures::probe(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("a.m4a"), audioOnly));
    EXPECT_EQ(streamsOfType(a, QStringLiteral("video")).size(), 0);
    EXPECT_EQ(streamsOfType(a, QStringLiteral("audio")).size(), 1);

    MovieRecipe videoOnly;
    videoOnly.audio = false;
    const QJsonObject v = MediaFixtures::probe(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("v.mp4"), videoOnly));
    EXPECT_EQ(streamsOfType(v, QStringLiteral("video")).size(), 1);
    EXPECT_EQ(streamsOfType(v, QStringLiteral("audio")).size(), 0);
}

TEST_F(MediaFixturesTest, ContainerAndBrand)
{
    struct Case {
        MovieRecipe::Container container;
        // Left empty, the container's own brand applies.
        QByteArray brand;
        const char *fileName;
        // Brands are four characters long, so the QuickTime one is padded with two spaces.
        const char *expectedBrand;
    };
    // The first two cases end with the same brand by different routes: QuickTime gets it from its
    // container, the MP4 because the recipe asks for it.
    const Case cases[] = {
        {MovieRecipe::Container::QuickTime, {}, "movie.mov", "qt  "},
        {MovieRecipe::Container::MP4, "qt  ", "branded.mp4", "qt  "},
        {MovieRecipe::Container::MP4, "mp42", "mp42.mp4", "mp42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        MovieRecipe recipe;
        recipe.seconds = 0.5;
        recipe.container = c.container;
        recipe.majorBrand = c.brand;
        const QString path = MediaFixtures::makeMovie(m_dir.path(), QString::fromLatin1(c.fileName), recipe);
        const QJsonObject probe = MediaFixtures::probe(path);
        EXPECT_EQ(formatTag(probe, QStringLiteral("major_brand")), QString::fromLatin1(c.expectedBrand));
        EXPECT_EQ(streamsOfType(probe, QStringLiteral("video")).size(), 1);
        EXPECT_EQ(streamsOfType(probe, QStringLiteral("audio")).size(), 1);
    }
}

TEST_F(MediaFixturesTest, RotationIsWrittenAsDisplayMatrix)
{
    struct Case {
        int degrees;
        MovieRecipe::Container container;
    };
    const Case cases[] = {{0, MovieRecipe::Container::MP4},
                          {90, MovieRecipe::Container::MP4},
                          {180, MovieRecipe::Container::MP4},
                          {270, MovieRecipe::Container::MP4},
                          {90, MovieRecipe::Container::QuickTime}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        MovieRecipe recipe = counterRecipe();
        // Six frames at 30 per second, numbered 0 to 5.
        recipe.seconds = 0.2;
        recipe.rotationDegrees = c.degrees;
        recipe.container = c.container;
        // The container is part of the name because 90 degrees occurs with both.
        const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("r%1-%2.mov").arg(c.degrees).arg(int(c.container)), recipe);
        const QJsonObject video = streamsOfType(MediaFixtures::probe(path), QStringLiteral("video")).at(0).toObject();
        // Stays 0 when no side data carries a rotation, which the 0 degree case relies on. The
        // check below turns the reported angle into a clockwise one from 0 to 359: -90 gives 450 %
        // 360 = 90, and 0 gives 360 % 360 = 0.
        int rotation = 0;
        for (const QJsonValue &side : video.value(QStringLiteral("side_data_list")).toArray()) {
            if (side.toObject().contains(QStringLiteral("rotation")))
                rotation = side.toObject().value(QStringLiteral("rotation")).toInt();
        }
        // ffprobe reports the counter-clockwise angle.
        EXPECT_EQ((360 - rotation) % 360, c.degrees) << int(c.container);
        // The stored picture is untouched.
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
        // Frame 5 is the last of the six. The counter reads in any quarter turn, so this holds
        // whether or not decoding turns the picture.
        if (c.degrees == 270) {
            EXPECT_EQ(MediaFixtures::readFrameCounter(MediaFixtures::decodeFrames(path).at(5)), 5);
        }
    }
}

TEST_F(MediaFixturesTest, KeyframeInterval)
{
    MovieRecipe recipe;
    recipe.audio = false;
    // With 60 frames this makes 0, 10, 20, 30, 40 and 50 keyframes, and the check below also
    // demands that no other frame is one.
    recipe.keyframeInterval = 10;
    const QString path = MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("gop.mp4"), recipe);
    QProcess probe;
    // Asks for a single field per frame; p=0 leaves out the section name, so a line begins with
    // the flag itself.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
                 QStringLiteral("-show_entries"), QStringLiteral("frame=key_frame"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    ASSERT_TRUE(probe.waitForFinished(60'000));
    // One line per frame; side data may add empty lines or extra fields.
    QList<QByteArray> flags;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        // Keeps what stands before the first comma, so "1," and "1" both count as 1 and blank
        // lines do not shift the frame numbers.
        if (!line.trimmed().isEmpty())
            flags << line.split(',').first().trimmed();
    }
    ASSERT_EQ(flags.size(), 60);
    for (int i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i], i % 10 == 0 ? "1" : "0") << i;
}

TEST_F(MediaFixturesTest, FailuresThrowWithFFmpegsReason)
{
    MovieRecipe badCodec;
    badCodec.videoCodec = QStringLiteral("no-such-encoder");
    try {
        MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("bad.mp4"), badCodec);
        FAIL() << "an unknown encoder must throw";
    } catch (const std::runtime_error &error) {
        // The message must name the encoder, so that a test failing on a bad recipe shows the
        // cause.
        EXPECT_NE(std::string(error.what()).find("no-such-encoder"), std::string::npos) << error.what();
    }

    // A movie with neither pictures nor sound is refused.
    MovieRecipe nothing;
    nothing.video = false;
    nothing.audio = false;
    EXPECT_THROW(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("none.mp4"), nothing), std::runtime_error);

    MovieRecipe tilted;
    // Only quarter turns are used elsewhere; an angle between them must throw instead of being
    // rounded.
    tilted.rotationDegrees = 45;
    EXPECT_THROW(MediaFixtures::makeMovie(m_dir.path(), QStringLiteral("tilt.mp4"), tilted), std::runtime_error);

    // A plain file stands where a folder is needed, so file/sub cannot be created and the movie
    // has nowhere to go.
    QFile blocker(m_dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(MediaFixtures::makeMovie(m_dir.filePath(QStringLiteral("file/sub")), QStringLiteral("x.mp4"), MovieRecipe{}),
                 std::runtime_error);
    EXPECT_THROW(MediaFixtures::probe(m_dir.filePath(QStringLiteral("missing.mp4"))), std::runtime_error);
}

TEST(MediaFixtures, MoviesComeFromTheCacheOncePerRecipeEvenMadeSideBySide)
{
    QTemporaryDir cache;
    QTemporaryDir dir;
    // The environment belongs to the whole process, so the old value is kept to be put back at the
    // end.
    const QByteArray previous = qgetenv("QUIL_TEST_MEDIA_CACHE");
    qputenv("QUIL_TEST_MEDIA_CACHE", cache.path().toUtf8());
    const auto cacheEntries = [&] {
        // Hidden files are listed too, so a leftover temporary with a leading dot would be
        // counted.
        return QDir(cache.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    MovieRecipe recipe = MovieRecipe::sized(64, 48, 0.5);
    std::vector<std::thread> makers;
    // One slot per thread, allocated beforehand, so the threads write to separate elements and
    // need no lock.
    std::vector<std::string> failures(3);
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        makers.emplace_back([&, i] {
            try {
                // Each maker has its own target folder, so the cache is the only place where they
                // meet.
                MediaFixtures::makeMovie(dir.filePath(QStringLiteral("side%1").arg(i)), QStringLiteral("m.mp4"), recipe);
            } catch (const std::exception &error) {
                // An exception leaving a thread would end the whole process, so its text is
                // carried out and checked after the join.
                failures[i] = error.what();
            }
        });
    }
    for (auto &maker : makers)
        maker.join();
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
    // One finished movie and no temporary left, whoever won the race.
    ASSERT_EQ(cacheEntries().size(), 1) << cacheEntries().join(QLatin1Char(' ')).toStdString();
    const QString cached = QDir(cache.path()).filePath(cacheEntries().first());
    // The entry has to be a readable movie, not merely a file with the right name.
    EXPECT_EQ(streamsOfType(MediaFixtures::probe(cached), QStringLiteral("video")).size(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("side%1/m.mp4").arg(i))).size(), QFileInfo(cached).size());

    // The same recipe again is a copy of the cached movie; another recipe is a new entry.
    const QString again = MediaFixtures::makeMovie(dir.path(), QStringLiteral("again.mp4"), recipe);
    QFile cachedFile(cached), againFile(again);
    ASSERT_TRUE(cachedFile.open(QIODevice::ReadOnly) && againFile.open(QIODevice::ReadOnly));
    // Compared byte for byte. The file name differs from the earlier m.mp4 and there is still one
    // entry, so the target name plays no part in finding it.
    EXPECT_EQ(cachedFile.readAll(), againFile.readAll());
    EXPECT_EQ(cacheEntries().size(), 1);
    // Changing one field is enough to need a second entry.
    recipe.audio = false;
    MediaFixtures::makeMovie(dir.path(), QStringLiteral("silent.mp4"), recipe);
    EXPECT_EQ(cacheEntries().size(), 2);

    // An empty old value is treated as unset and removed, so no empty variable is left for later
    // tests.
    if (previous.isEmpty())
        qunsetenv("QUIL_TEST_MEDIA_CACHE");
    else
        qputenv("QUIL_TEST_MEDIA_CACHE", previous);
}
