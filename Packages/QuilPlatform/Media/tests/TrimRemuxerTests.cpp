/*
 * Cuts ranges out of movies with TrimRemuxer and checks the result by decoding its frames, probing
 * it and comparing bytes. Most tests share one minute-long movie made once for the suite, and each
 * writes into a folder of its own. The number drawn on each frame tells exactly which source
 * frames a cut shows. Sources that are no movie fail in open, while empty ranges and cancellation
 * surface in write.
 */
#include <QuilPlatform/TrimRemuxer.h>

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>

#include <QuilTestSupport/MediaFixtures.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A minute at 30 fps with a keyframe every two seconds, a frame counter and sound.
class TrimRemuxerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite can remove the folder at a set time. The tests
        // share the movie in it and must not change it.
        s_folder = new QTemporaryDir;
        s_movie = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("minute.mp4"), MovieRecipe::counter(60, 60));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    QString output(const QString &name) const { return m_out.filePath(name); }

    static QJsonObject streamOf(const QJsonObject &probe, const char *type)
    {
        for (const QJsonValue &stream : probe.value(QStringLiteral("streams")).toArray()) {
            if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String(type))
                return stream.toObject();
        }
        return {};
    }

    // ffprobe writes times as strings in its JSON, so they are read as text and then converted. A
    // missing key gives 0.
    static double number(const QJsonObject &object, const char *key)
    {
        return object.value(QLatin1String(key)).toString().toDouble();
    }

    static inline QTemporaryDir *s_folder = nullptr;
    static inline QString s_movie;
    // GoogleTest builds a new fixture for each test, so output names cannot clash between tests.
    QTemporaryDir m_out;
};

TEST_F(TrimRemuxerTest, CutsTenSecondsFromTheAskedFrameWithSoundInStep)
{
    const QString cut = output(QStringLiteral("cut.mp4"));
    // 25.5 s lies between the keyframes at 24 s and 26 s.
    TrimRemuxer::open(s_movie).write(cut, MovieFileType::MPEG4, MediaTime(15300, 600), MediaTime(21300, 600));

    const QList<QImage> frames = MediaFixtures::decodeFrames(cut);
    ASSERT_EQ(frames.size(), 300);
    // 25.5 s x 30 is frame 765. Decoding can only begin at the keyframe at 24 s, frame 720, yet
    // the 45 frames before the cut must not show.
    EXPECT_EQ(MediaFixtures::readFrameCounter(frames.first()), 765);
    // The end at 35.5 s would be frame 1065 and is left out, which makes exactly 300 frames.
    EXPECT_EQ(MediaFixtures::readFrameCounter(frames.last()), 1064);

    const QJsonObject probe = MediaFixtures::probe(cut);
    EXPECT_NEAR(number(probe.value(QStringLiteral("format")).toObject(), "duration"), 10.0, 0.05);
    const QJsonObject video = streamOf(probe, "video");
    const QJsonObject audio = streamOf(probe, "audio");
    // An empty object would read as a start time of 0 and pass that check below, so the track's
    // presence is settled first.
    ASSERT_FALSE(audio.isEmpty());
    // Both tracks start together at the cut and last as long.
    EXPECT_NEAR(number(video, "start_time"), 0.0, 0.001);
    // Sound can only be cut between whole AAC packets of about 20 ms, so its start is allowed more
    // room than the picture's.
    EXPECT_NEAR(number(audio, "start_time"), 0.0, 0.03);
    EXPECT_NEAR(number(video, "duration"), 10.0, 0.05);
    EXPECT_NEAR(number(audio, "duration"), 10.0, 0.05);
    EXPECT_EQ(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject()
                  .value(QStringLiteral("major_brand")).toString(), QStringLiteral("isom"));
}

TEST_F(TrimRemuxerTest, WritesTheWholeMovieAndTheQuickTimeContainer)
{
    const QString cut = output(QStringLiteral("whole.mp4"));
    // The file name says mp4, but the type asked for is QuickTime. The brand must follow the
    // argument and not the suffix.
    TrimRemuxer::open(s_movie).write(cut, MovieFileType::QuickTime, MediaTime(0, 600), MediaTime(36000, 600));
    const QJsonObject probe = MediaFixtures::probe(cut);
    const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
    EXPECT_EQ(format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString(),
              QStringLiteral("qt  "));
    EXPECT_NEAR(number(format, "duration"), 60.0, 0.05);
    const QList<QImage> frames = MediaFixtures::decodeFrames(cut);
    // All 60 s at 30 frames per second. The end of the range equals the end of the movie, and the
    // last frame must not be lost there.
    ASSERT_EQ(frames.size(), 1800);
    EXPECT_EQ(MediaFixtures::readFrameCounter(frames.first()), 0);
    // Every sample kept: the index still fits before them.
    const QList<QByteArray> boxes = MediaFixtures::topLevelBoxes(cut);
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat"));
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
}

// An output path that already holds a longer file ends up holding exactly the
// movie, as a fresh one would: nothing of the old bytes is left past its end.
TEST_F(TrimRemuxerTest, WritingOverALongerFileLeavesOnlyTheMovie)
{
    const QString fresh = output(QStringLiteral("fresh.mp4"));
    const QString reused = output(QStringLiteral("reused.mp4"));
    {
        QFile old(reused);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 8 MiB, far more than two seconds of this small movie need. The file closes with the
        // block, before the remuxer writes to the same path.
        old.write(QByteArray(8 << 20, 'x'));
    }
    TrimRemuxer::open(s_movie).write(fresh, MovieFileType::MPEG4, MediaTime(600, 600), MediaTime(1800, 600));
    TrimRemuxer::open(s_movie).write(reused, MovieFileType::MPEG4, MediaTime(600, 600), MediaTime(1800, 600));
    QFile a(fresh);
    QFile b(reused);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Confirms that the old file really was the longer one, without which the comparison would
    // prove little.
    EXPECT_LT(b.size(), 8 << 20);
    // Equal bytes also require that nothing which varies between runs goes into the file.
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files.
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(TrimRemuxerTest, KeepsTheTurnOfTheSource)
{
    MovieRecipe recipe;
    recipe.width = 160;
    recipe.height = 120;
    recipe.seconds = 2;
    recipe.rotationDegrees = 90;
    const QString turned = MediaFixtures::makeMovie(m_out.path(), QStringLiteral("turned.mov"), recipe);
    const QString cut = output(QStringLiteral("turned-cut.mov"));
    TrimRemuxer::open(turned).write(cut, MovieFileType::QuickTime, MediaTime(300, 600), MediaTime(900, 600));
    const auto video = MediaAsset::open(cut).firstTrack(MediaAsset::TrackKind::Video);
    ASSERT_TRUE(video);
    // The turn is kept in the track's header and not in the samples, so copying packets alone
    // would lose it.
    EXPECT_EQ(video->rotationDegrees, 90);
}

TEST_F(TrimRemuxerTest, SourcesThatAreNoMovieFailToOpen)
{
    const QString corrupt = output(QStringLiteral("corrupt.mp4"));
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Puts the bytes on disk, so that open meets a file full of meaningless data and not an empty
    // one.
    file.close();
    for (const QString &path : {output(QStringLiteral("missing.mp4")), corrupt}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(TrimRemuxer::open(path), PlatformError);
    }
}

TEST_F(TrimRemuxerTest, ARangePastTheEndHoldsNoSamples)
{
    // Opened outside the check, so the expected error can only come from write or from building
    // its arguments.
    const TrimRemuxer remuxer = TrimRemuxer::open(s_movie);
    // The movie ends at 60 s. A range from 61 to 70 s is well formed but holds nothing to copy,
    // and that is an error and not an empty movie.
    EXPECT_THROW(remuxer.write(output(QStringLiteral("late.mp4")), MovieFileType::MPEG4,
                               MediaTime(61 * 600, 600), MediaTime(70 * 600, 600)),
                 PlatformError);
}

TEST_F(TrimRemuxerTest, StopsWhenCancelled)
{
    CancelToken token;
    // Cancelled before the call, so write has to notice it however short the range is.
    token.cancel();
    EXPECT_THROW(TrimRemuxer::open(s_movie).write(output(QStringLiteral("c.mp4")), MovieFileType::MPEG4,
                                                  MediaTime(0, 600), MediaTime(600, 600), token),
                 CancellationError);
}

} // namespace
