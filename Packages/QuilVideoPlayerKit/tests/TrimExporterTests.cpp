/*
 * Runs real exports from a one-minute movie into a temporary folder and checks the files that come
 * out. Successful cuts are examined by decoding frames, whose pictures carry a readable frame
 * number, and by probing the container's metadata. Failing exports go through trimErrorOf(), which
 * turns the thrown TrimError into a value to compare, and the tests then look at what is left on
 * disk. The movie has 30 frames per second, so a frame number is the time in seconds times 30,
 * rounded down.
 */
#include <QuilVideoPlayerKit/TrimExporter.h>

#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/TrimError.h>

#include <QuilPlatform/PlatformError.h>

#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include "PlayerKitFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

class TrimExporterTest : public PlayerKitFixtures {
protected:
    void SetUp() override { m_movie = minuteMovie(); }

    QString path(const QString &name) const { return m_out.filePath(name); }
    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

    static void exportMovie(const QString &source, const QString &destination, double start, double end)
    {
        await(TrimExporter::exportMovie(url(source), url(destination), start, end));
    }

    // Catches TrimError only; another exception type passes through to the test. If nothing is
    // thrown, the test is marked as failed and a placeholder error is returned, because the
    // function still has to give a value.
    static TrimError trimErrorOf(const QString &source, const QString &destination, double start, double end)
    {
        try {
            exportMovie(source, destination, start, end);
        } catch (const TrimError &error) {
            return error;
        }
        ADD_FAILURE() << "no TrimError";
        return TrimError::exportFailed(QStringLiteral("none"));
    }

    // A file that cannot be opened gives the same empty array as an empty file, so comparisons
    // need non-empty expected bytes to prove that the file is still there.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test goes on with the failure recorded.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // A missing key at any level of the JSON yields an empty string, so a failed probe shows up as
    // a brand mismatch rather than a crash.
    static QString brandOf(const QString &path)
    {
        return MediaFixtures::probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("tags"))
            .toObject().value(QStringLiteral("major_brand")).toString();
    }

    QString m_movie;
    QTemporaryDir m_out;
};

TEST_F(TrimExporterTest, TenSecondsCutFromAMinutePlayFromTheAskedFrame)
{
    const QString cut = path(QStringLiteral("Trimmed/trimmed_minute.mp4"));
    // 25.51 s lies inside frame 765, between the keyframes at 24 s and 26 s.
    exportMovie(m_movie, cut, 25.51, 35.51);

    QuilPlayerController controller(MoviePlayer::AudioOutput::None);
    await(controller.load(url(cut), QuilPlayerController::Autoplay::Off));
    EXPECT_NEAR(controller.durationSeconds(), 10.0, 0.05);
    MoviePlayer &player = *controller.player();
    // Frame 765 (25.51 × 30 = 765.3) must be the first one shown. Starting from the keyframe at 24
    // s would show frame 720 instead.
    ASSERT_TRUE(waitFor([&] { return MediaFixtures::readFrameCounter(player.currentFrame()) == 765; }, 10s))
        << MediaFixtures::readFrameCounter(player.currentFrame());
    // Jumps close to the end so that the test need not play ten seconds. The end at 35.51 s falls
    // inside frame 1065 (35.51 × 30 = 1065.3), so that frame still belongs to the cut and must be
    // the one left on screen.
    player.seek(9.9);
    int ends = 0;
    QObject::connect(&player, &MoviePlayer::endReached, &controller, [&] { ++ends; });
    controller.play();
    ASSERT_TRUE(waitFor([&] { return ends == 1; }, 10s));
    EXPECT_TRUE(waitFor([&] { return MediaFixtures::readFrameCounter(player.currentFrame()) == 1065; }, 5s))
        << MediaFixtures::readFrameCounter(player.currentFrame());

    // The sound starts and ends with the picture.
    const QJsonArray streams = MediaFixtures::probe(cut).value(QStringLiteral("streams")).toArray();
    ASSERT_EQ(streams.size(), 2);
    for (const QJsonValue &stream : streams) {
        SCOPED_TRACE(stream.toObject().value(QStringLiteral("codec_type")).toString().toStdString());
        EXPECT_NEAR(stream.toObject().value(QStringLiteral("start_time")).toString().toDouble(), 0.0, 0.03);
        EXPECT_NEAR(stream.toObject().value(QStringLiteral("duration")).toString().toDouble(), 10.0, 0.05);
    }
}

TEST_F(TrimExporterTest, StartAndEndAreRoundedToSixHundredthsOfASecond)
{
    const QString cut = path(QStringLiteral("second.mp4"));
    // 1.0001 × 600 is 600.06, which rounds to 600, or exactly 1.0 s. The end is exclusive: the cut
    // holds frames 30 to 59, thirty in number, and frame 60 at 2.0 s stays out.
    exportMovie(m_movie, cut, 1.0001, 2.0);
    const QList<QImage> frames = MediaFixtures::decodeFrames(cut);
    ASSERT_EQ(frames.size(), 30);
    EXPECT_EQ(MediaFixtures::readFrameCounter(frames.first()), 30);
    EXPECT_EQ(MediaFixtures::readFrameCounter(frames.last()), 59);
}

struct ContainerCase {
    const char *source;
    const char *destination;
    const char *brand;
};

TEST_F(TrimExporterTest, TheContainerFollowsTheSourcesExtension)
{
    // The sources are copies of one movie, so only the name can change the brand. A .mov source in
    // either letter case gives "qt  ", whose two trailing spaces fill the four-character code; the
    // other names, even one without an extension, give "isom". The destination's extension has no
    // say: Take.MOV written to an .mp4 name is still "qt  ". Take.MOV and take.mov must be
    // distinct files, as QFile::copy does not overwrite.
    constexpr ContainerCase kCases[] = {
        {"Take.MOV", "trimmed_Take.mp4", "qt  "},
        {"take.mov", "trimmed_take.mov", "qt  "},
        {"take.mp4", "trimmed_take.mov", "isom"},
        {"take.m4v", "trimmed_take.m4v", "isom"},
        {"take", "trimmed_take.mov", "isom"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.source);
        const QString source = path(QString::fromUtf8(c.source));
        ASSERT_TRUE(QFile::copy(m_movie, source));
        const QString destination = path(QString::fromUtf8(c.destination));
        exportMovie(source, destination, 0, 60);
        EXPECT_EQ(brandOf(destination), QString::fromLatin1(c.brand));
        EXPECT_NEAR(MediaFixtures::probe(destination).value(QStringLiteral("format")).toObject()
                        .value(QStringLiteral("duration")).toString().toDouble(), 60.0, 0.05);
    }
}

struct RangeCase {
    double start;
    double end;
};

TEST_F(TrimExporterTest, ABadRangeFailsAndLeavesTheDestinationAlone)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // NaN makes every ordering comparison false, so a plain test for end <= start would let it
    // through. Infinity does lie after the start and has to be refused for not being finite. Equal
    // times are refused too, as the cut would be empty.
    constexpr RangeCase kCases[] = {{5, 5}, {6, 5}, {-1, 2}, {kNaN, 3}, {1, kNaN}, {1, kInfinity}};
    const QString destination = path(QStringLiteral("existing.mp4"));
    // Known bytes in the destination reveal a failed export that truncated, replaced or removed
    // the file before the range was checked.
    write(destination, "keep me");
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        EXPECT_EQ(trimErrorOf(m_movie, destination, c.start, c.end), TrimError::invalidRange());
        EXPECT_EQ(contents(destination), QByteArray("keep me"));
    }
}

TEST_F(TrimExporterTest, ASourceThatIsNoMovieGivesNoPassthroughSession)
{
    const QString corrupt = path(QStringLiteral("corrupt.mov"));
    write(corrupt, QByteArray(4096, 'x'));
    const QString destination = path(QStringLiteral("existing.mp4"));
    write(destination, "keep me");
    // A path with no file and a file with meaningless bytes must end in the same error, before the
    // destination is touched.
    for (const QString &source : {path(QStringLiteral("missing.mp4")), corrupt}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(trimErrorOf(source, destination, 0, 1),
                  TrimError::exportFailed(QStringLiteral("no passthrough session")));
        EXPECT_EQ(contents(destination), QByteArray("keep me"));
    }
}

TEST_F(TrimExporterTest, TheSourceIsNeverItsOwnDestination)
{
    const QString source = path(QStringLiteral("take.mp4"));
    ASSERT_TRUE(QFile::copy(m_movie, source));
    const QByteArray before = contents(source);
    const QString link = path(QStringLiteral("link.mp4"));
    ASSERT_TRUE(QFile::link(source, link));
    // Comparing path strings would catch only the first of these. The second has an extra "./" and
    // the third is a link, so both have to be resolved to the file they lead to.
    for (const QString &destination : {source, path(QStringLiteral("./take.mp4")), link}) {
        SCOPED_TRACE(destination.toStdString());
        EXPECT_EQ(trimErrorOf(source, destination, 0, 1),
                  TrimError::exportFailed(QStringLiteral("the destination is the source")));
        EXPECT_EQ(contents(source), before);
    }
}

TEST_F(TrimExporterTest, ReplacesAnExistingFileAndCreatesMissingFolders)
{
    const QString existing = path(QStringLiteral("existing.mp4"));
    write(existing, "old");
    exportMovie(m_movie, existing, 0, 1);
    EXPECT_EQ(MediaFixtures::decodeFrames(existing).size(), 30);

    const QString nested = path(QStringLiteral("a/b/c/cut.mp4"));
    exportMovie(m_movie, nested, 0, 1);
    EXPECT_EQ(MediaFixtures::decodeFrames(nested).size(), 30);
    // The finished file must be readable by other users, so an export that went through an
    // owner-only temporary file would fail here.
    EXPECT_TRUE(QFileInfo(nested).permissions().testFlag(QFileDevice::ReadOther));
}

TEST_F(TrimExporterTest, AFolderThatCannotBeMadeGivesTheFileSystemsError)
{
    // A regular file stands where the path needs a folder, so "sub" cannot be created beneath it.
    write(path(QStringLiteral("file")), "not a folder");
    EXPECT_THROW(exportMovie(m_movie, path(QStringLiteral("file/sub/cut.mp4")), 0, 1), PlatformError);
}

TEST_F(TrimExporterTest, AFailedExportLeavesNothingUnderAnyName)
{
    const QString destination = path(QStringLiteral("late/cut.mp4"));
    // 70 to 80 s is finite and in order, so it is no invalid range; it lies beyond the one-minute
    // source, and the failure comes from the export itself.
    const TrimError error = trimErrorOf(m_movie, destination, 70, 80);
    EXPECT_EQ(error.kind(), TrimError::Kind::ExportFailed);
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_FALSE(QFile::exists(destination));
    // QDir::Hidden also lists names that start with a dot, so a leftover partial file would be
    // found even under such a name.
    EXPECT_TRUE(QDir(path(QStringLiteral("late"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(TrimError, PlainText)
{
    EXPECT_STREQ(TrimError::invalidRange().what(), "invalidRange");
    EXPECT_STREQ(TrimError::exportFailed(QStringLiteral("status 4")).what(), "exportFailed(\"status 4\")");
    // Equality covers the message as well as the kind, which is what lets the tests above tell one
    // export failure from another.
    EXPECT_NE(TrimError::exportFailed(QStringLiteral("a")), TrimError::exportFailed(QStringLiteral("b")));
    EXPECT_NE(TrimError::exportFailed(QString()), TrimError::invalidRange());
}

} // namespace
