/*
 * Opens generated movies with MediaAsset and compares the reported tracks, sizes, turn, brand and
 * length with the recipe each was made from. Files that are missing, meaningless or cut short must
 * throw PlatformError from open itself, so there is no half-open asset to deal with. The last test
 * checks that a name or a playlist cannot make FFmpeg go to the network, by counting the requests
 * that reach a local server.
 */
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>

#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using quil::test::writeFile;

using namespace quil;
using Kind = MediaAsset::TrackKind;

namespace {

} // namespace

TEST(MediaAsset, ProbesTracksSizeRateAndLength)
{
    QTemporaryDir dir;
    // The size is not set here, so the 320x240 expected below is the recipe's default.
    test::MovieRecipe recipe;
    recipe.frameRate = 25;
    recipe.seconds = 2.0;
    recipe.audioSampleRate = 44100;
    recipe.audioChannels = 1;
    const QString path = test::MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_EQ(asset.path(), path);
    EXPECT_EQ(asset.majorBrand(), QStringLiteral("isom"));
    ASSERT_EQ(asset.tracks(Kind::Video).size(), 1);
    ASSERT_EQ(asset.tracks(Kind::Audio).size(), 1);

    const auto video = *asset.firstTrack(Kind::Video);
    EXPECT_EQ(video.codec, QStringLiteral("h264"));
    EXPECT_EQ(video.naturalSize, QSize(320, 240));
    EXPECT_EQ(video.uprightSize(), QSize(320, 240));
    EXPECT_EQ(video.rotationDegrees, 0);
    EXPECT_DOUBLE_EQ(video.nominalFrameRate, 25.0);
    // The picture's length is a whole number of frames, 50 at 25 per second, so it can be held to
    // a millisecond.
    EXPECT_NEAR(video.timeRange.duration().seconds(), 2.0, 0.001);

    const auto audio = *asset.firstTrack(Kind::Audio);
    EXPECT_EQ(audio.codec, QStringLiteral("aac"));
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channelCount, 1);
    EXPECT_TRUE(audio.naturalSize.isEmpty());

    // Looser than for the picture: AAC comes in packets of 1024 samples, about 23 ms at 44.1 kHz,
    // and the sound can end after the video.
    EXPECT_NEAR(asset.duration().seconds(), 2.0, 0.05);
    // The asset lasts at least as long as its video track, even when the tracks end at different
    // times.
    EXPECT_GE(asset.duration(), video.timeRange.end());
}

TEST(MediaAsset, ReadsTheTurnFromTheDisplayMatrix)
{
    QTemporaryDir dir;
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        test::MovieRecipe recipe;
        recipe.seconds = 0.5;
        recipe.audio = false;
        recipe.container = test::MovieRecipe::Container::QuickTime;
        recipe.rotationDegrees = degrees;
        const QString path = test::MediaFixtures::makeMovie(dir.path(), QStringLiteral("turned-%1.mov").arg(degrees), recipe);
        const auto video = *MediaAsset::open(path).firstTrack(Kind::Video);
        EXPECT_EQ(video.rotationDegrees, degrees);
        EXPECT_EQ(video.naturalSize, QSize(320, 240));
        // naturalSize stays as stored whatever the turn. Only quarter turns swap the sides:
        // 320x240 is shown as 240x320 at 90 and 270 degrees, but keeps its shape at 180.
        EXPECT_EQ(video.uprightSize(), degrees == 180 ? QSize(320, 240) : QSize(240, 320));
    }
}

TEST(MediaAsset, QuickTimeBrandAndMissingAudio)
{
    QTemporaryDir dir;
    test::MovieRecipe recipe;
    recipe.seconds = 0.5;
    recipe.audio = false;
    recipe.container = test::MovieRecipe::Container::QuickTime;
    // A brand is always four characters, here padded with two spaces. They must come back
    // untrimmed, or comparisons with the brand fail.
    recipe.majorBrand = "qt  ";
    const QString path = test::MediaFixtures::makeMovie(dir.path(), QStringLiteral("silent.mov"), recipe);
    const MediaAsset asset = MediaAsset::open(path);
    EXPECT_EQ(asset.majorBrand(), QStringLiteral("qt  "));
    EXPECT_TRUE(asset.tracks(Kind::Audio).isEmpty());
    // A missing kind gives an empty optional and not an error, so callers have to test it before
    // they dereference it.
    EXPECT_FALSE(asset.firstTrack(Kind::Audio).has_value());
    EXPECT_EQ(asset.tracks().size(), 1);
}

TEST(MediaAsset, MissingOrCorruptFilesThrow)
{
    QTemporaryDir dir;
    try {
        MediaAsset::open(dir.filePath(QStringLiteral("missing.mp4")));
        FAIL() << "a missing file opened";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("FFmpeg"));
        // The message has to name the file, since FFmpeg's error text alone would not tell which
        // one failed.
        EXPECT_TRUE(error.description().contains(QStringLiteral("missing.mp4")));
    }

    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    // One byte repeated holds no container structure that could be recognised.
    writeFile(garbage, QByteArray(4096, '\x5a'));
    EXPECT_THROW(MediaAsset::open(garbage), PlatformError);

    // The index of a plain MP4 comes last: a file cut in half has none.
    const QString whole = test::MediaFixtures::makeMovie(dir.path(), QStringLiteral("whole.mp4"), {});
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    writeFile(cut, source.read(source.size() / 2));
    EXPECT_THROW(MediaAsset::open(cut), PlatformError);
}

TEST(MediaAsset, OpensOnlyLocalFilesWhateverTheName)
{
    QTemporaryDir dir;
    test::MovieRecipe recipe;
    recipe.seconds = 0.5;
    recipe.audio = false;
    // A relative name that looks like a protocol is still the local file.
    test::MediaFixtures::makeMovie(dir.path(), QStringLiteral("http:clip.mp4"), recipe);
    // The current folder belongs to the whole process. It is put back right after the check, and
    // EXPECT rather than ASSERT makes sure that line is reached.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The name must be relative for this to mean anything: an absolute path starts with a slash
    // and cannot be mistaken for a protocol.
    EXPECT_NO_THROW(MediaAsset::open(QStringLiteral("http:clip.mp4")));
    QDir::setCurrent(saved);

    // A playlist may point at other protocols; FFmpeg must fetch nothing.
    test::HttpServer server;
    QFile movie(dir.path() + QStringLiteral("/http:clip.mp4"));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    const QByteArray bytes = movie.readAll();
    // Serves a real movie, so that a fetch, if FFmpeg made one, would work and be counted. The
    // bytes are captured by value, so the handler holds its own copy.
    server.respond(QStringLiteral("GET"), QStringLiteral("/clip.mp4"), [bytes](const test::HttpServer::Request &) {
        test::HttpServer::Response response;
        response.body = bytes;
        response.contentType = "video/mp4";
        return response;
    });
    QFile playlist(dir.path() + QStringLiteral("/list.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    // The file name is appended straight to the base address, which therefore has to end in a
    // slash.
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + server.baseUrl().toUtf8()
                   + "clip.mp4\n#EXT-X-ENDLIST\n");
    // Flushes the text to disk before FFmpeg reads it.
    playlist.close();
    // Opening and refusing are both accepted. What matters is that no request has reached the
    // server.
    try {
        MediaAsset::open(playlist.fileName());
    } catch (const PlatformError &) {
    }
    EXPECT_EQ(server.requestCount(), 0);
}
