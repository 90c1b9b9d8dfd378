/*
 * Exercises the movie composition engine on small movies generated in a temporary folder, and
 * waits for each asynchronous result before checking it. Tables come first, for bit rates,
 * scaling, file names, thumbnail times and file-type bytes. The later tests compose real files and
 * read back stream facts, pictures and sound samples. Two routes must give the same master: one
 * pass over all parts, or conforming the chapters into a cache folder and joining them without
 * re-encoding. Tests of failure and cancellation list the folders afterwards, so a stray temporary
 * file fails them as surely as a wrong result does.
 */
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>
#include <QuilVideoPipelineKit/PipelineError.h>

#include "PipelineSteps.h"
#include "PipelineTestMedia.h"

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <chrono>
#include <cmath>
#include <thread>

using namespace quil;
using namespace quil::test::pipeline;
using quil::test::MediaFixtures;
using quil::test::MovieRecipe;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// Builds a request at 30 frames per second and compression 28, the pair that cache names show as
// "30-c28". A chapter left out stays an absent optional, not an empty URL. Without a size the
// master takes the size of the take itself.
PipelineRequest requestFor(const QString &input, const QString &output, std::optional<QString> intro = std::nullopt,
                           std::optional<QString> outro = std::nullopt, std::optional<QSizeF> size = std::nullopt)
{
    auto optionalUrl = [](const std::optional<QString> &path) -> std::optional<QUrl> {
        return path ? std::optional<QUrl>(url(*path)) : std::nullopt;
    };
    return PipelineRequest(url(input), url(output), std::nullopt, optionalUrl(intro), optionalUrl(outro), size, 30, 28,
                           QStringLiteral("superfast"), std::nullopt, false, 0, 0.4);
}

// The defaults match the 160x120, 30 frames per second format that many tests compose to. A test
// that needs a part to be converted passes other values.
MovieRecipe small(double seconds, bool audio, int width = 160, int height = 120, double rate = 30)
{
    MovieRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.seconds = seconds;
    recipe.frameRate = rate;
    recipe.audio = audio;
    return recipe;
}

// Waits for the task and hands back a copy of the error, so the caller can inspect it after the
// handler has ended. An exception of another type passes through and fails the test. When nothing
// is thrown there is no error to return, so after recording the failure it throws to end the test.
template<typename Error, typename Task>
Error expectThrows(Task task)
{
    try {
        quil::test::await(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    ADD_FAILURE() << "expected a throw";
    throw std::runtime_error("expected a throw");
}

// Writes the length big-endian, as movie boxes store it, and takes it from the caller instead of
// measuring the content. That lets a test declare a length that does not match. A truthful 24 is 4
// bytes of length, 4 of type and 16 of brands.
QByteArray ftyp(quint32 size, const QByteArray &brands)
{
    QByteArray box;
    box.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    box.append("ftyp");
    box.append(brands);
    return box;
}

// Three parts: a silent lead-in, a take with sound (another size, rate and
// sound format) and a silent lead-out, composed at 160x120 and 30 frames per second.
struct ThreeParts {
    // Deletes the folder when the fixture goes out of scope, so the paths below are valid only
    // while the fixture lives.
    QTemporaryDir dir;
    QString intro;
    QString take;
    QString outro;
    QString output;

    ThreeParts()
    {
        intro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("intro.mp4"), small(1.0, false));
        // Differs from the composed format in size, frame rate, container, sample rate and channel
        // count, so a master that passes the checks must have had each of them converted.
        take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mov"), [] {
            MovieRecipe recipe = small(2.0, true, 320, 240, 25);
            recipe.container = MovieRecipe::Container::QuickTime;
            recipe.audioSampleRate = 44100;
            recipe.audioChannels = 1;
            return recipe;
        }());
        outro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("outro.mp4"), small(1.0, false));
        // The master gets a folder of its own, so that listing it shows just what the composition
        // wrote there.
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        output = dir.filePath(QStringLiteral("out/master.mp4"));
    }

    // Checks the one result that both routes have to produce. The fatal assertions return from
    // this function only; the calling test goes on after them.
    void expectMaster() const
    {
        const StreamFacts video = stream(output, QStringLiteral("video"));
        ASSERT_TRUE(video.present);
        EXPECT_EQ(video.width, 160);
        EXPECT_EQ(video.height, 120);
        EXPECT_EQ(video.frameRate, QStringLiteral("30/1"));
        EXPECT_EQ(video.frames, 120); // 1 s + 2 s + 1 s
        // One frame of slack, a thirtieth of a second.
        EXPECT_NEAR(video.seconds, 4.0, 1.0 / 30);
        EXPECT_EQ(video.profile, QStringLiteral("High"));
        const StreamFacts audio = stream(output, QStringLiteral("audio"));
        ASSERT_TRUE(audio.present);
        EXPECT_EQ(audio.sampleRate, 48000);
        EXPECT_EQ(audio.channels, 2);
        // The silent chapters stay silent and the take's sound starts and ends
        // with its pictures, within one audio frame.
        const std::vector<std::int16_t> sound = decodeSound(output);
        // At 48000 samples per second the master should hold 192000 sample positions, with sound
        // from 48000, where the take begins, to 144000, where it ends. The slack of 1024 is one
        // AAC frame.
        EXPECT_NEAR(double(sound.size()), 4.0 * 48000, 1024);
        EXPECT_NEAR(double(firstLoud(sound)), 1.0 * 48000, 1024);
        EXPECT_NEAR(double(lastLoud(sound)), 3.0 * 48000, 1024);
        // An exact list, not a search for two names: a temporary file left beside the master fails
        // here.
        const QStringList left = entries(dir.filePath(QStringLiteral("out")));
        EXPECT_EQ(left, QStringList({QStringLiteral("master.mp4"), QStringLiteral("master.mp4.jpg")}));
    }
};

} // namespace

// --- Tables ---

TEST(AVFoundationPipeline, AverageBitRateTable)
{
    struct Case {
        qint64 rate, compression;
        double width, height;
        qint64 bits;
    };
    // The rate is width x height x frames x a factor set by compression: 0.14 up to 20, 0.085 for
    // 21 to 24, 0.05 for 25 to 28 and 0.035 from 29. So 1920 x 1080 x 30 x 0.085 is 5,287,680. A
    // frame rate of 0 counts as 1, and no result falls below 1,000,000: 640x360 at compression 30
    // would give only 241,920.
    const Case cases[] = {
        {30, 23, 1920, 1080, 5'287'680}, {30, 18, 1920, 1080, 8'709'120}, {25, 26, 1280, 720, 1'152'000},
        {30, 30, 640, 360, 1'000'000},   {30, 20, 1920, 1080, 8'709'120}, {30, 21, 1920, 1080, 5'287'680},
        {30, 24, 1920, 1080, 5'287'680}, {30, 25, 1920, 1080, 3'110'400}, {30, 28, 1920, 1080, 3'110'400},
        {30, 29, 1920, 1080, 2'177'280}, {30, -5, 1920, 1080, 8'709'120}, {0, 28, 1920, 1080, 1'000'000},
        {1, 18, 1920, 1080, 1'000'000},  {0, 18, 3840, 2160, 1'161'216}, {30, 28, 160, 120, 1'000'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " fps, compression " << c.compression);
        EXPECT_EQ(PipelineSteps::averageBitRate(c.rate, c.compression, c.width, c.height), c.bits);
    }
    // Two seconds' worth of frames, with a rate below 1 counted as 1: both 0 and 1 give 2, and 30
    // gives 60.
    EXPECT_EQ(PipelineSteps::maxKeyFrameInterval(0), 2);
    EXPECT_EQ(PipelineSteps::maxKeyFrameInterval(1), 2);
    EXPECT_EQ(PipelineSteps::maxKeyFrameInterval(30), 60);
}

TEST(AVFoundationPipeline, ExportPresetTable)
{
    using P = PipelineSteps::ExportPreset;
    struct Case {
        double width, height;
        P preset;
    };
    // The longer side decides, whichever way the picture is turned, with lower bounds at 1900,
    // 1200 and 600. Each bound is tested on both sides: 1900 gets the largest preset and 1899 the
    // next one down.
    const Case cases[] = {{1920, 1080, P::Preset1920x1080}, {1080, 1920, P::Preset1920x1080},
                          {1900, 10, P::Preset1920x1080},   {1899, 1000, P::Preset1280x720},
                          {1200, 1200, P::Preset1280x720},  {1199, 600, P::Preset960x540},
                          {600, 100, P::Preset960x540},     {599, 599, P::MediumQuality}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(PipelineSteps::exportPreset(QSizeF(c.width, c.height)), c.preset);
    }
    // Larger classes are written at a better (lower) constant quality.
    EXPECT_LE(PipelineSteps::presetQuality(P::Preset1920x1080),
              PipelineSteps::presetQuality(P::Preset1280x720));
    EXPECT_LE(PipelineSteps::presetQuality(P::Preset960x540),
              PipelineSteps::presetQuality(P::MediumQuality));
}

TEST(AVFoundationPipeline, PartStretchTable)
{
    struct Case {
        QSizeF natural;
        int rotation;
        QSizeF render;
        double scaleX, scaleY;
    };
    // Each scale is the render side divided by the natural side, after a quarter turn has swapped
    // width and height. 640x480 into 1280x720 gives 1280 / 640 = 2 across and 720 / 480 = 1.5
    // down, so the picture is stretched to fill, not fitted with bars.
    const Case cases[] = {
        {{1920, 1080}, 0, {1080, 1920}, 0.5625, 1920.0 / 1080},  // landscape stretched into portrait
        {{1920, 1080}, 90, {1080, 1920}, 1, 1},                  // filmed on its side: upright, no stretch
        {{1920, 1080}, 270, {1080, 1920}, 1, 1},
        {{1920, 1080}, 180, {1920, 1080}, 1, 1},
        {{0, 0}, 0, {1280, 720}, 1280, 720},                     // no reported size counts as 1
        {{640, 480}, 0, {1280, 720}, 2, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.natural.width() << "x" << c.natural.height() << " turned " << c.rotation);
        const auto [x, y] = PipelineSteps::partScale(c.natural, c.rotation, c.render);
        EXPECT_NEAR(x, c.scaleX, 1e-9);
        EXPECT_NEAR(y, c.scaleY, 1e-9);
    }
}

TEST(AVFoundationPipeline, OutputFileTypeByExtension)
{
    struct Case {
        const char *path;
        MovieFileType type;
    };
    // Only the text after the last dot counts, in any letter case, and it must be exactly "mov". A
    // name without an extension, or with a longer one such as "movie", is written as MPEG-4.
    const Case cases[] = {{"/a/b.mov", MovieFileType::QuickTime}, {"/a/b.MOV", MovieFileType::QuickTime},
                          {"/a/b.Mov", MovieFileType::QuickTime}, {"/a/b.mp4", MovieFileType::MPEG4},
                          {"/a/b.m4v", MovieFileType::MPEG4},     {"/a/b", MovieFileType::MPEG4},
                          {"/a/b.mov.mp4", MovieFileType::MPEG4}, {"/a/b.movie", MovieFileType::MPEG4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PipelineSteps::outputFileType(url(QString::fromUtf8(c.path))), c.type);
    }
}

TEST(AVFoundationPipeline, ConformedChapterNames)
{
    // The name carries everything the conformed file depends on: the chapter's base name, its
    // modification time in seconds, the size, the frame rate and the compression. A change in any
    // of them leads to another file.
    EXPECT_EQ(PipelineSteps::conformedChapterName(QStringLiteral("Chapter1"), 0, QSizeF(1920, 1080), 30, 28),
              QStringLiteral("conform-Chapter1-0-1920x1080-30-c28.mp4"));
    // Sizes are cut to whole pixels: 1280.6 by 720.4 is named 1280x720.
    EXPECT_EQ(PipelineSteps::conformedChapterName(QStringLiteral("intro"), 1700000000, QSizeF(1280.6, 720.4), 25,
                                                         23),
              QStringLiteral("conform-intro-1700000000-1280x720-25-c23.mp4"));
    // Negative numbers keep their sign, which is why a time before 1970 shows two hyphens in a
    // row.
    EXPECT_EQ(PipelineSteps::conformedChapterName(QStringLiteral("old"), -86400, QSizeF(640, 360), 30, -1),
              QStringLiteral("conform-old--86400-640x360-30-c-1.mp4"));
}

TEST(AVFoundationPipeline, ThumbnailTimeRules)
{
    struct Case {
        double length;
        std::optional<double> requested;
        double seconds;
    };
    // Without a request the middle is used: 5 s of 10. A requested time is held between 0 and 0.05
    // s before the end, so 60 and 9.97 both become 9.95. In a movie of 0.02 s that upper limit
    // would be negative, and 0 wins.
    const Case cases[] = {{10, std::nullopt, 5}, {10, 2.5, 2.5}, {10, 60, 9.95}, {10, -3, 0},
                          {10, 9.97, 9.95},      {0.02, 1, 0},   {0, std::nullopt, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " s, asked " << c.requested.value_or(-1));
        const MediaTime at = PipelineSteps::thumbnailTime(MediaTime::fromSeconds(c.length, 600), c.requested);
        // The result stays in the timescale of the length passed in, so it can be off by at most
        // one tick of 1/600 s.
        EXPECT_EQ(at.timescale(), 600);
        EXPECT_NEAR(at.seconds(), c.seconds, 1.0 / 600);
    }
}

TEST(AVFoundationPipeline, BrandRepairByteTable)
{
    QTemporaryDir dir;
    const QByteArray tail("MOVIEDATA");
    struct Case {
        const char *name;
        QByteArray before;
        bool patched;
        QByteArray after;
    };
    // After the 8 header bytes come the major brand, four bytes of minor version and then the
    // compatible brands. The second case puts the letters of a brand into the minor version, which
    // must stay as it is while the real brand after it is replaced. The zero bytes need an
    // explicit length, since a plain C string would end at the first one.
    const Case cases[] = {
        {"major and compatible", ftyp(24, QByteArray("qt  ") + QByteArray("\0\0\0\0", 4) + "qt  isom"), true,
         ftyp(24, QByteArray("isom") + QByteArray("\0\0\0\0", 4) + "isomisom")},
        {"minor version kept", ftyp(24, QByteArray("mp42") + "qt  " + "qt  " + "avc1"), true,
         ftyp(24, QByteArray("mp42") + "qt  " + "isom" + "avc1")},
        {"no quicktime brand", ftyp(20, QByteArray("isom") + QByteArray("\0\0\2\0", 4) + "mp41"), false, {}},
        {"box size 12", ftyp(12, QByteArray("qt  ") + QByteArray("\0\0\0\0", 4) + "qt  "), false, {}},
        {"box size 18", ftyp(18, QByteArray("qt  ") + QByteArray("\0\0\0\0", 4) + "qt  \0\0"), false, {}},
        {"box size 260", ftyp(260, QByteArray("qt  ") + QByteArray(252, '\0')), false, {}},
        {"box longer than the file", ftyp(32, QByteArray("qt  ") + QByteArray("\0\0\0\0", 4)), false, {}},
        {"not a file-type box", QByteArray("\0\0\0\x18moovqt  \0\0\0\0qt  qt  ", 24), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        // The bytes after the box show whether a patch strays beyond it. One case goes without
        // them: its box claims 32 bytes while the file holds only 16.
        const QByteArray original = c.before + (QByteArray(c.name) == "box longer than the file" ? QByteArray() : tail);
        writeBytes(path, original);
        EXPECT_EQ(PipelineSteps::patchMajorBrand(url(path)), c.patched);
        const QByteArray now = readBytes(path);
        // Brands are swapped in place, four bytes for four, so the length never changes. A refused
        // file must come back byte for byte.
        EXPECT_EQ(now.size(), original.size());
        EXPECT_EQ(now, c.patched ? c.after + tail : original);
    }
}

TEST(AVFoundationPipeline, MajorBrandReadsTheFileTypeBox)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> brand;
    };
    // The short file stops after two letters of its brand, so there is no brand to report. Its
    // literal is split in two because a hex escape would otherwise take the "f" of "ftyp" as
    // another digit. In the last case the byte 0xff is not valid UTF-8 and comes back as the
    // replacement character, which keeps the brand four characters long.
    const Case cases[] = {{"quicktime", ftyp(20, QByteArray("qt  \0\0\0\0isom", 12)), QStringLiteral("qt  ")},
                          {"iso", ftyp(20, QByteArray("isom\0\0\0\0isom", 12)), QStringLiteral("isom")},
                          {"short", QByteArray("\0\0\0\x14" "ftypqt", 10), std::nullopt},
                          {"other box", QByteArray("\0\0\0\x14" "moovqt  \0\0\0\0", 16), std::nullopt},
                          {"bad bytes", ftyp(16, QByteArray("\xff" "qt \0\0\0\0", 8)), QString::fromUtf8("\xef\xbf\xbdqt ")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        writeBytes(path, c.bytes);
        EXPECT_EQ(PipelineSteps::majorBrand(url(path)), c.brand);
    }
    // A file that cannot be opened gives no brand instead of an error.
    EXPECT_EQ(PipelineSteps::majorBrand(url(dir.filePath(QStringLiteral("missing")))), std::nullopt);
}

// --- Composing real movies ---

TEST(AVFoundationPipeline, ComposesThreePartsThroughTheChapterCache)
{
    ThreeParts parts;
    // Neither folder of this path exists yet; the engine has to create both.
    const QString cache = parts.dir.filePath(QStringLiteral("cache/deep"));
    const AVFoundationPipeline engine(url(cache));
    const PipelineResult result = quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    EXPECT_EQ(result.outputURL, url(parts.output));
    EXPECT_EQ(result.thumbnailURL, url(parts.output + QStringLiteral(".jpg")));
    EXPECT_EQ(result.thumbnailError, std::nullopt);
    parts.expectMaster();
    // Joined, not re-encoded: every part still starts with its own key frame.
    const QList<int> keys = keyFrames(parts.output);
    std::string listed;
    for (const int key : keys)
        listed += std::to_string(key) + ' ';
    EXPECT_TRUE(keys.contains(30) && keys.contains(90)) << listed;
    // Both chapters were conformed into the cache and the feature is gone.
    const QStringList cached = entries(cache);
    // Exactly two files, so the conformed take and the temporary files must be gone as well. This
    // check is fatal because the lines below index into the list.
    ASSERT_EQ(cached.size(), 2) << cached.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(cached[0].startsWith(QStringLiteral("conform-intro-")));
    EXPECT_TRUE(cached[0].endsWith(QStringLiteral("-160x120-30-c28.mp4")));
    EXPECT_TRUE(cached[1].startsWith(QStringLiteral("conform-outro-")));

    // A second job reuses the conformed chapters as they are.
    const QDateTime conformedAt = QFileInfo(QDir(cache).filePath(cached[0])).lastModified();
    // With the first master out of the way, the checks below can only pass on one that the second
    // run wrote.
    QFile::remove(parts.output);
    quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    parts.expectMaster();
    EXPECT_EQ(entries(cache), cached);
    // The file names alone would not show a chapter being encoded again under the same name; an
    // unchanged modification time does.
    EXPECT_EQ(QFileInfo(QDir(cache).filePath(cached[0])).lastModified(), conformedAt);
}

TEST(AVFoundationPipeline, WhatAKilledCompositionLeftIsRemovedOnceStale)
{
    ThreeParts parts;
    const QString cache = parts.dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    // Three kinds of leftover: an unfinished master hidden beside the output, a conformed take in
    // the cache, and an unfinished conformed chapter. Each name has the form that a composition
    // stopped halfway would leave, with a unique identifier in it.
    const QStringList leftovers{
        parts.dir.filePath(QStringLiteral("out/.master.mp4-8C1D0B5E-4C51-4F55-9B0A-2F1E7C3D9A11.part")),
        cache + QStringLiteral("/feature-5E3A2C1B-77D0-4A8E-9F61-0B2C3D4E5F60-master.mp4"),
        cache + QStringLiteral("/.conform-intro-0-160x120-30-c28.mp4-0A1B2C3D-0000-4000-8000-000000000000.part"),
    };
    for (const QString &path : leftovers)
        writeBytes(path, "half a movie");
    const QString ours = cache + QStringLiteral("/notes.txt"); // not the engine's: never touched
    writeBytes(ours, "x");

    // Fresh ones (which may belong to a composition still running) are kept:
    // see FileSystem's tests. Two hours on these are stale.
    ManualClock later(QDateTime::currentDateTimeUtc().addSecs(2 * 3600));
    // The engine judges age by the clock it is given. Setting that clock ahead makes files written
    // a moment ago look two hours old, with no waiting and no change to their times.
    const AVFoundationPipeline engine(url(cache), later);
    quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    parts.expectMaster();
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ours));
}

TEST(AVFoundationPipeline, ComposesThreePartsInOnePassWithoutCache)
{
    ThreeParts parts;
    AVFoundationPipeline engine(std::nullopt);
    std::mutex mutex;
    std::vector<double> fractions;
    // Set before the composition starts. It is called on the thread that writes the movie, so the
    // list is guarded by a mutex.
    engine.onProgress = [&](double fraction) {
        std::lock_guard lock(mutex);
        fractions.push_back(fraction);
    };
    const PipelineResult result = quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    EXPECT_EQ(result.thumbnailURL, url(parts.output + QStringLiteral(".jpg")));
    parts.expectMaster();
    // The share written rises by hundredths to the whole movie.
    std::lock_guard lock(mutex);
    // Four seconds at 30 frames per second are 120 frames, so about a hundred different hundredths
    // can be reported; asking for 50 leaves room for steps that are skipped. The first must be
    // small, to show that reporting starts early, and the last exactly 1.
    ASSERT_GE(fractions.size(), 50u);
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_LT(fractions.front(), 0.05);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(AVFoundationPipeline, MismatchedCachedChapterFallsBackToOnePass)
{
    ThreeParts parts;
    const QString cache = parts.dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    // A cached lead-in of another encoding: the join must refuse it and re-encode
    // everything. It lasts 2.5 s where the lead-in lasts 1 s, so a master made
    // with it (5.5 s) would not be the one-pass master (4 s).
    const qint64 mtime = QFileInfo(parts.intro).lastModified().toSecsSinceEpoch();
    // The planted file gets the very name the engine works out for this lead-in, from the same
    // modification time, size, rate and compression. The engine therefore takes it for a chapter
    // that is already conformed.
    const QString cached = MediaFixtures::makeMovie(
        cache, PipelineSteps::conformedChapterName(QStringLiteral("intro"), mtime, QSizeF(160, 120), 30, 28),
        small(2.5, false, 320, 240));
    // Makes sure of the premise: if the planted movie were as long as the real lead-in, the
    // master's length could not tell the two apart.
    ASSERT_NEAR(stream(cached, QStringLiteral("video")).seconds, 2.5, 0.1);
    const AVFoundationPipeline engine(url(cache));
    quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    parts.expectMaster();
}

TEST(AVFoundationPipeline, PassthroughRefusesPartsOfAnotherEncoding)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"), small(1.0, true));
    const QString b = MediaFixtures::makeMovie(dir.path(), QStringLiteral("b.mp4"), small(1.0, true, 320, 240));
    const QString output = dir.filePath(QStringLiteral("joined.mp4"));
    // The parts differ only in picture size, 160x120 against 320x240, yet samples cannot be copied
    // into one track under a single description. The message names the step first and then the
    // FFmpeg error.
    const PipelineError error = expectThrows<PipelineError>(
        PipelineSteps::passthroughConcat({url(a), url(b)}, url(output), CancelToken()));
    EXPECT_EQ(error.kind(), PipelineError::Kind::ExportFailed);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("passthrough: FFmpeg#"))) << error.text().toStdString();
    // The inputs are still there, and neither the joined file nor a temporary one has been left.
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
}

TEST(AVFoundationPipeline, PassthroughJoinsAndFillsASilentPart)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString withSound = MediaFixtures::makeMovie(dir.path(), QStringLiteral("sound.mp4"), small(1.0, true));
    const QString silent = MediaFixtures::makeMovie(dir.path(), QStringLiteral("silent.mp4"), small(2.0, false));
    QList<QUrl> conformed;
    // A join needs parts of one encoding, so each goes through the cache first. The part with
    // sound is listed twice and, with the same key, must come back as the same file.
    for (const QString &part : {withSound, silent, withSound})
        conformed.append(quil::test::await(
            PipelineSteps::conformedChapter(url(part), 30, 28, url(cache), QSizeF(160, 120), CancelToken())));
    EXPECT_EQ(conformed[0], conformed[2]);
    // Conforming does not add a sound track to a silent part. Filling the gap is left to the join,
    // which the checks below verify.
    EXPECT_FALSE(stream(conformed[1].toLocalFile(), QStringLiteral("audio")).present);

    // The output folder does not exist yet and the extension is in capitals: the join has to
    // create the one and still choose QuickTime for the other.
    const QString output = dir.filePath(QStringLiteral("out/joined.MOV"));
    quil::test::await(PipelineSteps::passthroughConcat(conformed, url(output), CancelToken()));
    EXPECT_TRUE(formatName(output).contains(QStringLiteral("mov")));
    const StreamFacts video = stream(output, QStringLiteral("video"));
    // One, two and one seconds at 30 frames per second.
    EXPECT_EQ(video.frames, 120);
    EXPECT_NEAR(video.seconds, 4.0, 1.0 / 30);
    const std::vector<std::int16_t> sound = decodeSound(output);
    EXPECT_NEAR(double(sound.size()), 4.0 * 48000, 2048);
    // Sound, then two seconds of silence, then the sound again at its part's first frame.
    EXPECT_NEAR(double(firstLoud(sound)), 0, 1024);
    // The silent part covers samples 48000 to 144000. Leaving out 1000 samples at each end keeps
    // sound that the codec smears across a boundary from counting. The search returns -1 when it
    // finds nothing loud.
    const std::vector<std::int16_t> middle(sound.begin() + 49000, sound.begin() + 143000);
    EXPECT_EQ(firstLoud(middle), -1);
    const std::vector<std::int16_t> last(sound.begin() + 143000, sound.end());
    // The search counts from the start of the slice, so the 143000 samples cut off in front are
    // added back before comparing with 144000, the start of the third part.
    EXPECT_NEAR(double(firstLoud(last)) + 143000, 3.0 * 48000, 1024);
}

TEST(AVFoundationPipeline, RotatedTakeComposesUprightWithPortraitThumbnail)
{
    QTemporaryDir dir;
    // Stored as 160x120 with a quarter turn noted in the file, so the upright picture is 120x160,
    // the size requested below.
    MovieRecipe recipe = small(1.0, true);
    recipe.rotationDegrees = 90;
    recipe.frameCounter = true;
    // Every frame a key frame, so the thumbnail is the picture at its time.
    recipe.keyframeInterval = 1;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    const PipelineResult result = quil::test::await(AVFoundationPipeline(std::nullopt)
                                                        .process(requestFor(take, output, std::nullopt, std::nullopt,
                                                                            QSizeF(120, 160)),
                                                                 CancelToken()));
    const QList<QImage> frames = MediaFixtures::decodeFrames(output);
    ASSERT_EQ(frames.size(), 30);
    // Frame 10 of the master must show counter 10: no picture was dropped, repeated or shifted. An
    // index other than 0 makes such an offset visible.
    const QImage &frame = frames[10];
    ASSERT_EQ(frame.size(), QSize(120, 160));
    EXPECT_EQ(MediaFixtures::readFrameCounter(frame), 10);
    // Turned a quarter clockwise, the counter band along the top of the stored
    // picture runs down the right side of the upright one.
    EXPECT_GT(plainShare(frame, QRect(120 - 120 / 8 + 2, 0, 120 / 8 - 4, 160)), 0.9);
    // The band is an eighth of the picture, so on the right it is 15 pixels wide, measured with 2
    // pixels trimmed from each edge. A picture that had not been turned would have its band along
    // the top, which this second check rules out.
    EXPECT_LT(plainShare(frame, QRect(0, 2, 120, 160 / 8 - 4)), 0.5);

    ASSERT_TRUE(result.thumbnailURL);
    const QImage thumbnail(result.thumbnailURL->toLocalFile());
    // The thumbnail is made separately from the master, so its orientation needs checks of its
    // own.
    EXPECT_EQ(thumbnail.size(), QSize(120, 160));
    // The middle of the take, turned upright as the master is.
    EXPECT_NEAR(MediaFixtures::readFrameCounter(thumbnail), 15, 1);
    EXPECT_GT(plainShare(thumbnail, QRect(120 - 120 / 8 + 2, 0, 120 / 8 - 4, 160)), 0.9);
    EXPECT_LT(plainShare(thumbnail, QRect(0, 2, 120, 160 / 8 - 4)), 0.5);
}

TEST(AVFoundationPipeline, TakeWhosePicturesStartAfterItsSoundKeepsItsEnd)
{
    // The camera started half a second after the microphone: the take lasts
    // 2.5 s on its timeline, and its last picture must still be in the master.
    QTemporaryDir dir;
    MovieRecipe recipe = small(2.0, true);
    recipe.frameCounter = true;
    // The sound starts at 0 and the 60 pictures, counted 0 to 59, start half a second later.
    recipe.videoStartSeconds = 0.5;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    const QString intro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("intro.mp4"), small(1.0, false));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    // The same take goes through both routes, because each has to get the late start right on its
    // own.
    const std::optional<QUrl> caches[] = {std::nullopt, url(dir.filePath(QStringLiteral("cache")))};
    for (const std::optional<QUrl> &cache : caches) {
        SCOPED_TRACE(cache ? "through the chapter cache" : "in one pass");
        // Removes the master of the previous round, so that it cannot be mistaken for this round's
        // result.
        QFile::remove(output);
        quil::test::await(AVFoundationPipeline(cache).process(requestFor(take, output, intro), CancelToken()));
        const QList<QImage> frames = MediaFixtures::decodeFrames(output);
        ASSERT_EQ(frames.size(), 30 + 75); // lead-in, then the take from its first sound to its last picture
        // The first picture stands until the pictures start, and the last one closes the take.
        EXPECT_EQ(MediaFixtures::readFrameCounter(frames[30]), 0);
        // Half a second is 15 frames, so the take's first picture really starts at index 45, after
        // 30 frames of lead-in. Fifteen frames on, at index 60, the counter reads 15, and at the
        // last index, 104, it reads 104 - 45 = 59.
        EXPECT_EQ(MediaFixtures::readFrameCounter(frames[30 + 15]), 0);
        EXPECT_EQ(MediaFixtures::readFrameCounter(frames[30 + 30]), 15);
        EXPECT_EQ(MediaFixtures::readFrameCounter(frames.last()), 59);
        const std::vector<std::int16_t> sound = decodeSound(output);
        // One second of lead-in and 2.5 seconds of take. The sound begins with the take at sample
        // 48000 and runs to the very end at 168000.
        EXPECT_NEAR(double(sound.size()), 3.5 * 48000, 1024);
        EXPECT_NEAR(double(firstLoud(sound)), 1.0 * 48000, 1024);
        EXPECT_NEAR(double(lastLoud(sound)), 3.5 * 48000, 1024);
    }
}

TEST(AVFoundationPipeline, ThumbnailFailureIsReportedBesideAGoodResult)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    // A folder where the thumbnail belongs cannot be replaced by a file.
    QDir().mkpath(output + QStringLiteral(".jpg/inside"));
    // The movie itself is good, so the call returns normally and the thumbnail's failure travels
    // in the result as text.
    const PipelineResult result =
        quil::test::await(AVFoundationPipeline(std::nullopt).process(requestFor(take, output), CancelToken()));
    EXPECT_EQ(result.outputURL, url(output));
    EXPECT_EQ(result.thumbnailURL, std::nullopt);
    EXPECT_EQ(result.thumbnailError, QStringLiteral("exportFailed(\"cannot create thumbnail destination\")"));
    EXPECT_EQ(stream(output, QStringLiteral("video")).width, 160);
}

TEST(AVFoundationPipeline, ThumbnailTimeIsMeasuredInTheTake)
{
    QTemporaryDir dir;
    MovieRecipe recipe = small(2.0, false);
    recipe.frameCounter = true;
    // With a key frame at each picture, the thumbnail can be matched to the requested time within
    // one frame.
    recipe.keyframeInterval = 1;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    const QString intro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("intro.mp4"), small(1.0, false));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    struct Case {
        std::optional<double> at;
        int frame;
    };
    // Frames are counted in the two-second take. No request gives its middle, 1 s or frame 30, and
    // 0.5 s gives frame 15. The request for 99 s is held at 1.95 s, which falls in frame 58.
    // Measuring in the master instead would shift them by the 30 frames of the lead-in.
    const Case cases[] = {{std::nullopt, 30}, {0.5, 15}, {-4, 0}, {99, 58}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at.value_or(-1));
        PipelineRequest request = requestFor(take, output, intro);
        request.thumbnailTimestamp = c.at;
        const PipelineResult result = quil::test::await(AVFoundationPipeline(std::nullopt).process(request, CancelToken()));
        ASSERT_TRUE(result.thumbnailURL);
        const int frame = MediaFixtures::readFrameCounter(QImage(result.thumbnailURL->toLocalFile()));
        EXPECT_NEAR(frame, c.frame, 1);
    }
}

TEST(AVFoundationPipeline, AudioOnlyTakeIsNoVideoTrackBeforeAnyFile)
{
    QTemporaryDir dir;
    MovieRecipe recipe = small(1.0, true);
    // A file with sound alone, so it opens normally and only lacks the pictures a take must have.
    recipe.video = false;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.m4a"), recipe);
    const QString intro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("intro.mp4"), small(1.0, false));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const PipelineError error = expectThrows<PipelineError>(AVFoundationPipeline(url(cache)).process(
        requestFor(take, dir.filePath(QStringLiteral("master.mp4")), intro), CancelToken()));
    // The take is examined before any chapter is conformed. The lead-in is fine and a cache is
    // configured, yet neither a cache folder nor an output may appear.
    EXPECT_EQ(error, PipelineError::noVideoTrack());
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("intro.mp4"), QStringLiteral("take.m4a")}));
    EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST(AVFoundationPipeline, MissingInputIsInputNotFound)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("gone.mov"));
    const PipelineError error = expectThrows<PipelineError>(AVFoundationPipeline(std::nullopt).process(
        requestFor(take, dir.filePath(QStringLiteral("master.mp4"))), CancelToken()));
    // The error carries the URL of the missing take, so comparing whole errors checks that as
    // well.
    EXPECT_EQ(error, PipelineError::inputNotFound(url(take)));
}

TEST(AVFoundationPipeline, CorruptPartFailsAndLeavesNothingUnderTheFinalName)
{
    QTemporaryDir dir;
    const QString good = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    const QString garbage = dir.filePath(QStringLiteral("broken.mp4"));
    // A block of one repeated byte is no movie container at all, so FFmpeg already fails on
    // opening it.
    writeBytes(garbage, QByteArray(4096, '\x5a'));
    const QString output = dir.filePath(QStringLiteral("out/master.mp4"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // A broken take, and a good take with a broken lead-in (chapter path, then one pass).
    const std::pair<QString, std::optional<QString>> cases[] = {{garbage, std::nullopt}, {good, garbage}};
    for (const auto &[take, intro] : cases) {
        SCOPED_TRACE(intro ? "broken lead-in" : "broken take");
        // The FFmpeg error reaches the caller as it is, not wrapped in a pipeline error. With the
        // broken lead-in, the chapter route fails first and the single pass then fails on the same
        // file, so falling back must not hide the error.
        const PlatformError error = expectThrows<PlatformError>(
            AVFoundationPipeline(url(cache)).process(requestFor(take, output, intro), CancelToken()));
        EXPECT_EQ(error.domain(), QStringLiteral("FFmpeg"));
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_TRUE(entries(dir.filePath(QStringLiteral("out"))).isEmpty());
        EXPECT_TRUE(entries(cache).isEmpty());
    }
}

TEST(AVFoundationPipeline, TruncatedTakeFailsWithTheExportError)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(2.0, true));
    // Keep the index (the fixture writes it first or last) but lose most samples.
    QByteArray bytes = readBytes(take);
    // Finds the four letters of the box type, which follow a 4-byte length, so the box itself
    // starts 4 bytes earlier. A missing box gives -1, which the assertions below catch.
    const qsizetype moov = bytes.indexOf("moov");
    const qsizetype mdat = bytes.indexOf("mdat");
    ASSERT_GT(moov, 0);
    ASSERT_GT(mdat, 0);
    if (moov < mdat)
        bytes.truncate(mdat + 600);
    else
        bytes = bytes.left(mdat + 600) + QByteArray(moov - mdat - 600, '\0') + bytes.mid(moov - 4);
    writeBytes(take, bytes);
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    // Three endings are accepted: a movie, an export error or an FFmpeg error. What must hold in
    // both failures is that nothing exists under the final name.
    try {
        quil::test::await(AVFoundationPipeline(std::nullopt).process(requestFor(take, output), CancelToken()));
        // Decoders skip what they cannot read; a movie made of what was left is fine too.
        EXPECT_TRUE(QFileInfo::exists(output));
    } catch (const PipelineError &error) {
        EXPECT_EQ(error.kind(), PipelineError::Kind::ExportFailed) << error.text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("FFmpeg"));
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

TEST(AVFoundationPipeline, QuickTimeBrandedTakeWithoutSoundLeavesNoCopy)
{
    QTemporaryDir dir;
    MovieRecipe recipe = small(1.0, false);
    recipe.majorBrand = QByteArray("qt  ");
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    // The QuickTime brand alone is no reason for a copy: this take has no sound to recover, so the
    // original is returned and no copy is reported or left on disk.
    const auto compatible = quil::test::await(PipelineSteps::compatibleInput(url(take)));
    EXPECT_EQ(compatible.usableInput, url(take));
    EXPECT_EQ(compatible.temporaryCopy, std::nullopt);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("take.mp4")}));

    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    quil::test::await(AVFoundationPipeline(std::nullopt).process(requestFor(take, output), CancelToken()));
    // The same holds for a whole composition, which adds only the master and its thumbnail.
    EXPECT_EQ(entries(dir.path()),
              QStringList({QStringLiteral("master.mp4"), QStringLiteral("master.mp4.jpg"), QStringLiteral("take.mp4")}));

    // One that lists its sound is used as it is, without any copy.
    MovieRecipe withSound = small(1.0, true);
    withSound.majorBrand = QByteArray("qt  ");
    const QString sounding = MediaFixtures::makeMovie(dir.path(), QStringLiteral("sounding.mov"), withSound);
    // Makes sure the fixture really wrote the brand; otherwise the check below would pass without
    // testing anything.
    ASSERT_EQ(PipelineSteps::majorBrand(url(sounding)), QStringLiteral("qt  "));
    const auto unchanged = quil::test::await(PipelineSteps::compatibleInput(url(sounding)));
    EXPECT_EQ(unchanged.usableInput, url(sounding));
    EXPECT_EQ(unchanged.temporaryCopy, std::nullopt);
    // The three files listed above and the new take, with no copy beside them.
    EXPECT_EQ(entries(dir.path()).size(), 4);
}

TEST(AVFoundationPipeline, OddRenderSizeIsRoundedDownToEven)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, false));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    quil::test::await(AVFoundationPipeline(std::nullopt)
                          .process(requestFor(take, output, std::nullopt, std::nullopt, QSizeF(151.9, 99.5)),
                                   CancelToken()));
    // 151.9 by 99.5 is cut to 151 by 99 and then lowered to 150 by 98, since each side has to be
    // even.
    const StreamFacts video = stream(output, QStringLiteral("video"));
    EXPECT_EQ(video.width, 150);
    EXPECT_EQ(video.height, 98);
    // When no part has sound, the master gets no sound track at all, not a silent one.
    EXPECT_FALSE(stream(output, QStringLiteral("audio")).present);
}

// --- The chapter cache ---

TEST(AVFoundationPipeline, ConformingRunsOnceEvenWhenTwoCallsOverlap)
{
    QTemporaryDir dir;
    const QString chapter = MediaFixtures::makeMovie(dir.path(), QStringLiteral("Chapter1.mov"), small(1.0, true));
    const QString cache = dir.filePath(QStringLiteral("a/b/cache"));
    // Both calls are made before either is awaited, so the second can arrive while the first is
    // still encoding. They must agree on one file and not write it twice.
    auto first = PipelineSteps::conformedChapter(url(chapter), 30, 28, url(cache), QSizeF(160, 120), CancelToken());
    auto second = PipelineSteps::conformedChapter(url(chapter), 30, 28, url(cache), QSizeF(160, 120), CancelToken());
    const QUrl a = quil::test::await(std::move(first));
    const QUrl b = quil::test::await(std::move(second));
    EXPECT_EQ(a, b);
    // One conformed file and nothing beside it, so no second or temporary copy remains.
    EXPECT_EQ(entries(cache), QStringList({a.fileName()}));
    EXPECT_EQ(stream(a.toLocalFile(), QStringLiteral("video")).frames, 30);

    // A touched chapter gets a new cache file; the old one stays.
    QFile file(chapter);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The modification time is part of the cache name, so moving it an hour ahead is enough to
    // call for another file, though the content is the same. Qt sets the time through an open
    // file, hence the opening above.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    file.close();
    const QUrl c = quil::test::await(
        PipelineSteps::conformedChapter(url(chapter), 30, 28, url(cache), QSizeF(160, 120), CancelToken()));
    EXPECT_NE(c, a);
    EXPECT_EQ(entries(cache).size(), 2);
}

TEST(AVFoundationPipeline, PreconvertsOnlyWithACacheAndOnlyWhatExists)
{
    QTemporaryDir dir;
    const QString outro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("outro.mp4"), small(1.0, false));
    const QString missing = dir.filePath(QStringLiteral("intro.mp4"));
    // Without a cache folder there is nowhere to put a conformed chapter, so the list is empty
    // although the file exists.
    const QList<QUrl> none = quil::test::await(AVFoundationPipeline(std::nullopt)
                                                   .preconvertChapters(url(outro), url(outro), QSizeF(160, 120), 30,
                                                                       28, CancelToken()));
    EXPECT_TRUE(none.isEmpty());
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // A chapter that is not on disk is skipped without an error, and the one that exists is still
    // conformed. The list therefore holds one entry, not two.
    const QList<QUrl> made = quil::test::await(AVFoundationPipeline(url(cache)).preconvertChapters(
        url(missing), url(outro), QSizeF(160, 120), 30, 28, CancelToken()));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].fileName().startsWith(QStringLiteral("conform-outro-")));
    EXPECT_TRUE(QFileInfo::exists(made[0].toLocalFile()));
}

TEST(AVFoundationPipeline, TwoCompositionsWithOneOutputNameShareTheCache)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    const QString intro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("intro.mp4"), small(1.0, false));
    QDir(dir.path()).mkpath(QStringLiteral("one"));
    QDir(dir.path()).mkpath(QStringLiteral("two"));
    const AVFoundationPipeline engine(url(dir.filePath(QStringLiteral("cache"))));
    // The two outputs share a file name but lie in different folders, and both runs use the same
    // cache at once. Their conformed takes must not collide there, even though such a file carries
    // the output's name.
    auto first = engine.process(requestFor(take, dir.filePath(QStringLiteral("one/master.mp4")), intro), CancelToken());
    auto second = engine.process(requestFor(take, dir.filePath(QStringLiteral("two/master.mp4")), intro), CancelToken());
    quil::test::await(std::move(first));
    quil::test::await(std::move(second));
    for (const char *folder : {"one", "two"}) {
        const QString output = dir.filePath(QString::fromUtf8(folder) + QStringLiteral("/master.mp4"));
        // One second of lead-in and one of take at 30 frames per second.
        EXPECT_EQ(stream(output, QStringLiteral("video")).frames, 60) << folder;
    }
    // The lead-in is conformed once for both runs, and each run has removed its own conformed
    // take.
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("cache"))).size(), 1);
}

TEST(AVFoundationPipeline, MakeCompositionLaysPartsBackToBack)
{
    QTemporaryDir dir;
    const QString a = MediaFixtures::makeMovie(dir.path(), QStringLiteral("a.mp4"), small(1.0, true, 320, 180));
    MovieRecipe turned = small(2.0, false, 320, 180);
    // Turned upright, this part is 180x320 and fits the render size exactly; the first part has to
    // be stretched into it.
    turned.rotationDegrees = 90;
    const QString b = MediaFixtures::makeMovie(dir.path(), QStringLiteral("b.mp4"), turned);
    MovieRecipe soundOnly = small(1.0, true);
    soundOnly.video = false;
    const QString c = MediaFixtures::makeMovie(dir.path(), QStringLiteral("c.m4a"), soundOnly);
    // The part without pictures is placed in the middle, so leaving it out must also close the gap
    // it would have made.
    const MediaComposition composition = quil::test::await(
        PipelineSteps::makeComposition({url(a), url(c), url(b)}, QSizeF(180, 320), 0));
    // A requested frame rate of 0 is raised to 1.
    EXPECT_EQ(composition.frameRate, 1);
    ASSERT_EQ(composition.segments.size(), 2); // the part without pictures is left out, sound and all
    EXPECT_EQ(composition.segments[0].start, MediaTime::zero());
    // 180 / 320 = 0.5625 across and 320 / 180, about 1.78, down.
    EXPECT_NEAR(composition.segments[0].scaleX, 0.5625, 1e-9);
    EXPECT_NEAR(composition.segments[0].scaleY, 320.0 / 180, 1e-9);
    EXPECT_FALSE(composition.segments[0].audioRange.isEmpty());
    // Compared exactly, not within a tolerance: the second part begins on the very tick where the
    // first one's pictures end.
    EXPECT_EQ(composition.segments[1].start, composition.segments[0].videoDuration);
    EXPECT_EQ(composition.segments[1].rotationDegrees, 90);
    EXPECT_NEAR(composition.segments[1].scaleX, 1, 1e-9);
    EXPECT_NEAR(composition.segments[1].scaleY, 1, 1e-9);
    // -1 marks a segment without a sound track.
    EXPECT_EQ(composition.segments[1].audioTrack, -1);
    // One second and two; the second of sound without pictures does not count.
    EXPECT_NEAR(composition.duration.seconds(), 3.0, 0.05);

    const PipelineError error = expectThrows<PipelineError>(
        PipelineSteps::makeComposition({url(c)}, QSizeF(180, 320), 30));
    EXPECT_EQ(error, PipelineError::noVideoTrack());
    // An empty list gives the same error as a list in which no part has pictures.
    EXPECT_EQ(expectThrows<PipelineError>(PipelineSteps::makeComposition({}, QSizeF(180, 320), 30)),
              PipelineError::noVideoTrack());
}

TEST(AVFoundationPipeline, ChapterPathFailureFallsBackToOnePass)
{
    ThreeParts parts;
    // The cache folder cannot be made: a file lies where its parent should be.
    writeBytes(parts.dir.filePath(QStringLiteral("blocked")), QByteArray("file"));
    const AVFoundationPipeline engine(url(parts.dir.filePath(QStringLiteral("blocked/cache"))));
    const PipelineResult result = quil::test::await(
        engine.process(requestFor(parts.take, parts.output, parts.intro, parts.outro, QSizeF(160, 120)), CancelToken()));
    // The caller gets a normal result and cannot tell from it that the cache was unusable.
    EXPECT_EQ(result.thumbnailError, std::nullopt);
    parts.expectMaster();
}

TEST(AVFoundationPipeline, TakeAloneSkipsTheCacheAndMissingChapters)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // Both chapters are named in the request but are not on disk, so they are dropped and the take
    // is composed alone. With no chapter to conform, the cache folder is not even created.
    quil::test::await(AVFoundationPipeline(url(cache)).process(
        requestFor(take, output, dir.filePath(QStringLiteral("gone-intro.mp4")),
                   dir.filePath(QStringLiteral("gone-outro.mp4"))),
        CancelToken()));
    EXPECT_EQ(stream(output, QStringLiteral("video")).frames, 30);
    EXPECT_EQ(stream(output, QStringLiteral("video")).width, 160); // the take's own size
    EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST(AVFoundationPipeline, OnlyTheLeadOutOnDiskRunsTheChapterPathWithTakeAndLeadOut)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    const QString outro = MediaFixtures::makeMovie(dir.path(), QStringLiteral("outro.mp4"), small(1.0, false));
    const QString output = dir.filePath(QStringLiteral("master.mp4"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // A missing lead-in does not take the lead-out with it: the one that exists is still conformed
    // and joined behind the take, giving 60 frames.
    quil::test::await(AVFoundationPipeline(url(cache)).process(
        requestFor(take, output, dir.filePath(QStringLiteral("gone-intro.mp4")), outro), CancelToken()));
    EXPECT_EQ(stream(output, QStringLiteral("video")).frames, 60);
    const QStringList cached = entries(cache);
    ASSERT_EQ(cached.size(), 1);
    EXPECT_TRUE(cached[0].startsWith(QStringLiteral("conform-outro-"))) << cached[0].toStdString();
    // The take's sound comes first, then the lead-out's silence.
    const std::vector<std::int16_t> sound = decodeSound(output);
    EXPECT_NEAR(double(firstLoud(sound)), 0, 1024);
    // The take's sound ends after one second, at sample 48000, and nothing loud follows in the
    // lead-out.
    EXPECT_NEAR(double(lastLoud(sound)), 48000, 1024);
}

TEST(AVFoundationPipeline, JoiningNothingWithPicturesLeavesAnOlderOutputAlone)
{
    QTemporaryDir dir;
    MovieRecipe soundOnly = small(1.0, true);
    soundOnly.video = false;
    const QString sound = MediaFixtures::makeMovie(dir.path(), QStringLiteral("sound.m4a"), soundOnly);
    const QString output = dir.filePath(QStringLiteral("joined.mp4"));
    writeBytes(output, QByteArray("older movie"));
    // Nothing at all, and a part that has sound but no pictures.
    const QList<QList<QUrl>> cases = {{}, {url(sound)}};
    for (const QList<QUrl> &parts : cases) {
        SCOPED_TRACE(parts.size());
        EXPECT_EQ(expectThrows<PipelineError>(PipelineSteps::passthroughConcat(parts, url(output), CancelToken())),
                  PipelineError::noVideoTrack());
        // The refusal comes before the output is touched, so the file already there keeps its
        // bytes.
        EXPECT_EQ(readBytes(output), QByteArray("older movie"));
    }
}

TEST(AVFoundationPipeline, PresetExportWritesTheSizeClassAndReportsTheErrorDetail)
{
    QTemporaryDir dir;
    const QString part = MediaFixtures::makeMovie(dir.path(), QStringLiteral("part.mp4"), small(1.0, true, 320, 240));
    const QString output = dir.filePath(QStringLiteral("out/exported.MOV"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    writeBytes(output, QByteArray("older movie"));
    // The source is 320x240 at 30 frames per second; the master below must have the render size of
    // 200x150 and 25 frames for its one second. The preset must not impose a size of its own.
    MediaComposition composition =
        quil::test::await(PipelineSteps::makeComposition({url(part)}, QSizeF(200, 150), 25));
    quil::test::await(PipelineSteps::exportComposition(composition, QSizeF(200, 150), url(output), CancelToken()));
    // The older bytes under this name have been replaced by a QuickTime movie, again chosen from
    // an extension in capitals.
    EXPECT_TRUE(formatName(output).contains(QStringLiteral("mov")));
    const StreamFacts video = stream(output, QStringLiteral("video"));
    EXPECT_EQ(video.width, 200);
    EXPECT_EQ(video.height, 150);
    EXPECT_EQ(video.frames, 25);
    EXPECT_TRUE(stream(output, QStringLiteral("audio")).present);

    // A part gone by the time it is written: the platform error's detail, and no file left.
    QFile::remove(part);
    // The composition refers to its parts by location and reads them when it is written, so one
    // built earlier can still fail here. The message names the missing file.
    const PipelineError error = expectThrows<PipelineError>(
        PipelineSteps::exportComposition(composition, QSizeF(200, 150), url(output), CancelToken()));
    EXPECT_EQ(error.kind(), PipelineError::Kind::ExportFailed);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("FFmpeg#"))) << error.text().toStdString();
    EXPECT_TRUE(error.message().contains(part)) << error.text().toStdString();
    // The movie from the first export is gone too: a failed export does not preserve what was
    // there under the output name.
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("out"))).isEmpty());
    // Domain, code and message, followed by a pair of braces that is empty here.
    EXPECT_EQ(PipelineSteps::errorDetail(PlatformError(QStringLiteral("POSIX"), 2, QStringLiteral("gone"))),
              QStringLiteral("POSIX#2 gone {}"));
}

TEST(AVFoundationPipeline, EncodeOfPartsWithoutAnyReadablePictureFailsAsWriterEncode)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    // The index stays, every sample is noise.
    QByteArray bytes = readBytes(take);
    const qsizetype mdat = bytes.indexOf("mdat");
    // Guarantees that the 4-byte length in front of the type can be read.
    ASSERT_GT(mdat, 4);
    const auto *size = reinterpret_cast<const uchar *>(bytes.constData() + mdat - 4);
    // The length is big-endian and counts from the start of the box, 4 bytes before its type. With
    // the type at 40 and a length of 1000, the box runs from 36 to 1036.
    const qsizetype end = mdat - 4 + ((qsizetype(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | size[3]);
    ASSERT_LE(end, bytes.size());
    // Starts after the type, so the box keeps its header and the index still points at samples of
    // the right size. The file opens normally, and only decoding fails.
    for (qsizetype i = mdat + 4; i < end; ++i)
        bytes[i] = char(0x5a);
    writeBytes(take, bytes);
    const QString output = dir.filePath(QStringLiteral("out/encoded.mp4"));
    // Calls the encoding step directly, without the preset export that would otherwise follow a
    // failure, so the step's own error and its prefix can be seen.
    const PipelineError error = expectThrows<PipelineError>(
        PipelineSteps::encode({url(take)}, url(output), QSizeF(160, 120), 30, 28, CancelToken()));
    EXPECT_EQ(error.kind(), PipelineError::Kind::ExportFailed);
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("writerEncode: "))) << error.text().toStdString();
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("out"))).isEmpty());
}

TEST(AVFoundationPipeline, CancelledCompositionLeavesNothing)
{
    QTemporaryDir dir;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), small(1.0, true));
    CancelToken token;
    // Cancelled before the start, so the run has to notice it without any help from timing.
    token.cancel();
    EXPECT_THROW(quil::test::await(AVFoundationPipeline(std::nullopt)
                                       .process(requestFor(take, dir.filePath(QStringLiteral("master.mp4"))), token)),
                 CancellationError);
    // The original take is alone in the folder: no master, thumbnail or temporary file.
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("take.mp4")}));

    // A conforming cut short leaves nothing under the cache name, nor beside it.
    const QString cache = dir.filePath(QStringLiteral("cache"));
    EXPECT_THROW(quil::test::await(PipelineSteps::conformedChapter(url(take), 30, 28, url(cache),
                                                                          QSizeF(160, 120), token)),
                 CancellationError);
    EXPECT_TRUE(entries(cache).isEmpty());
}

TEST(AVFoundationPipeline, CancelledOnceTheMovieIsInPlaceLeavesNothing)
{
    QTemporaryDir dir;
    MovieRecipe recipe = small(2.0, true);
    recipe.keyframeInterval = 60;
    const QString take = MediaFixtures::makeMovie(dir.path(), QStringLiteral("take.mp4"), recipe);
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    const QString output = dir.filePath(QStringLiteral("out/master.mp4"));
    CancelToken token;
    // Cancelled the moment the movie appears, while the thumbnail is still to come.
    std::atomic<bool> stop = false;
    // Looks for the movie without pausing, so as to cancel within moments of its appearing. The
    // loop also ends when the composition is over or after 60 seconds, so a movie that never
    // appears cannot keep the thread running for good.
    std::thread canceller([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            if (QFileInfo::exists(output)) {
                token.cancel();
                return;
            }
        }
    });
    bool cancelled = false;
    try {
        quil::test::await(AVFoundationPipeline(std::nullopt).process(requestFor(take, output), token));
    } catch (const CancellationError &) {
        cancelled = true;
    }
    // Set before joining; otherwise the join could wait out the whole deadline if no movie had
    // appeared.
    stop = true;
    canceller.join();
    EXPECT_TRUE(cancelled);
    // The finished movie was already under its final name, so a cancel at this point has to remove
    // it again, along with whatever exists of the thumbnail.
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("out"))).isEmpty());
}
