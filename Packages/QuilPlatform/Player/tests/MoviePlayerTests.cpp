#include <QuilPlatform/MoviePlayer.h>

#include <QuilTestSupport/WaitFor.h>

#include <QuilTestSupport/MediaFixtures.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTransform>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_movie = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("counter.mp4"), MovieRecipe::counter(3, 30));
        s_corrupt = MediaFixtures::makeNonMovie(s_folder->path(), QStringLiteral("corrupt.mp4"));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::optional<double> openMovie(MoviePlayer &player, const QString &path)
    {
        return await(player.open(path), 20s);
    }

    static int shownFrame(const MoviePlayer &player) { return MediaFixtures::readFrameCounter(player.currentFrame()); }

    static inline QTemporaryDir *s_folder = nullptr;
    static inline QString s_movie;
    static inline QString s_corrupt;
};

TEST_F(MoviePlayerTest, OpenReportsTheDurationAndShowsTheFirstFrame)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    const auto duration = openMovie(player, s_movie);
    ASSERT_TRUE(duration.has_value());
    EXPECT_NEAR(*duration, 3.0, 0.05);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
    EXPECT_EQ(player.currentFrame().size(), QSize(160, 120));
}

// Mean difference of the grey levels of two images of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column)
            sum += std::abs(int(x.constScanLine(row)[column]) - int(y.constScanLine(row)[column]));
    }
    return sum / (double(x.width()) * x.height());
}

TEST_F(MoviePlayerTest, ATurnedMovieIsShownUpright)
{
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        MovieRecipe recipe;
        recipe.width = 160;
        recipe.height = 120;
        recipe.seconds = 1;
        recipe.frameCounter = true;
        recipe.rotationDegrees = degrees;
        const QString turned = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("turned%1.mp4").arg(degrees), recipe);
        MoviePlayer player(MoviePlayer::AudioOutput::None);
        ASSERT_TRUE(openMovie(player, turned));
        player.seek(0.5);
        ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 15; }, 10s));
        // The stored frame turned clockwise by the movie's angle; the two
        // scalers' colours differ a little, a turn the wrong way a lot.
        const QImage expected = MediaFixtures::decodeFrames(turned).value(15).transformed(QTransform().rotate(degrees));
        ASSERT_EQ(player.currentFrame().size(), expected.size());
        EXPECT_LT(meanDifference(player.currentFrame(), expected), 50.0);
    }
}

TEST_F(MoviePlayerTest, PlayAdvancesTimeAndPauseHoldsIt)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    int playingChanges = 0;
    QObject::connect(&player, &MoviePlayer::playingChanged, &player, [&] { ++playingChanges; });
    player.play();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitFor([&] { return player.position() > 0.5; }, 10s));
    EXPECT_GT(shownFrame(player), 0);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    // The position settles once the pause reaches the core; then it holds.
    double held = -1;
    ASSERT_TRUE(waitFor([&] {
        const double now = player.position();
        const bool same = now == held;
        held = now;
        return same && !waitFor([&] { return player.position() != held; }, 300ms);
    }, 10s));
    EXPECT_FALSE(waitFor([&] { return player.position() != held; }, 500ms));
    EXPECT_LT(held, 3.0);
    EXPECT_GE(playingChanges, 2);
}

struct SeekCase {
    double seconds;
    int frame;
};

TEST_F(MoviePlayerTest, SeekLandsOnTheAskedFrame)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    // Keyframes every 30 frames: most of these lie between keyframes. A time
    // inside a frame's span shows that frame.
    constexpr SeekCase kCases[] = {{1.5, 45}, {0.0, 0}, {2.9, 87}, {1.0, 30}, {0.4, 12}, {2.05, 61}, {1.234, 37}, {0.99, 29}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.seconds);
        player.seek(c.seconds);
        EXPECT_TRUE(waitFor([&] { return shownFrame(player) == c.frame; }, 10s)) << "shows " << shownFrame(player);
        EXPECT_NEAR(player.position(), c.seconds, 1.0 / 30);
    }
}

TEST_F(MoviePlayerTest, TheEndIsReportedOnceAndTheLastFrameStays)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    int ends = 0;
    QObject::connect(&player, &MoviePlayer::endReached, &player, [&] { ++ends; });
    player.seek(2.5);
    player.play();
    ASSERT_TRUE(waitFor([&] { return ends == 1; }, 10s));
    EXPECT_FALSE(waitFor([&] { return ends > 1; }, 500ms));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownFrame(player) == 89; }, 5s)) << shownFrame(player);

    // Played again from the start, it reports its next end once more.
    player.seek(2.8);
    player.play();
    ASSERT_TRUE(waitFor([&] { return ends == 2; }, 10s));
}

TEST_F(MoviePlayerTest, MissingOrCorruptMoviesResolveWithoutADuration)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    for (const QString &path : {s_folder->filePath(QStringLiteral("missing.mp4")), s_corrupt}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(openMovie(player, path).has_value());
        EXPECT_TRUE(player.currentFrame().isNull());
    }
    // The player is still usable afterwards.
    EXPECT_TRUE(openMovie(player, s_movie).has_value());
}

TEST_F(MoviePlayerTest, ALaterOpenOrCloseSupersedesAPendingOne)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    auto first = player.open(s_movie);
    auto second = player.open(s_movie);
    EXPECT_FALSE(await(std::move(first)).has_value());
    EXPECT_TRUE(await(std::move(second)).has_value());

    auto third = player.open(s_movie);
    player.close();
    EXPECT_FALSE(await(std::move(third)).has_value());
    EXPECT_TRUE(player.currentFrame().isNull());
    EXPECT_EQ(player.position(), 0.0);
}

TEST_F(MoviePlayerTest, CloseRemovesThePicture)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    player.play();
    player.pause();
    ASSERT_TRUE(waitFor([&] { return !player.currentFrame().isNull(); }, 10s));
    player.close();
    EXPECT_TRUE(player.currentFrame().isNull());
    EXPECT_FALSE(waitFor([&] { return !player.currentFrame().isNull(); }, 300ms));

    // And the next movie opens as on a new player.
    EXPECT_TRUE(openMovie(player, s_movie).has_value());
    EXPECT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
}

TEST_F(MoviePlayerTest, AnOpenRightAfterACloseIsNotStoppedByIt)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(openMovie(player, s_movie).has_value());
        player.close();
        EXPECT_TRUE(player.currentFrame().isNull());
        // Opened before the stop has even reached mpv.
        ASSERT_TRUE(openMovie(player, s_movie).has_value());
        ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
        player.play();
        ASSERT_TRUE(waitFor([&] { return player.position() > 0.2; }, 10s));
        player.pause();
        EXPECT_FALSE(player.currentFrame().isNull());
        player.close();
    }
}

TEST_F(MoviePlayerTest, PlayedFramesArriveOnTheMainThreadAndAFrameInUseIsNeverDrawnOver)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
    // A view painting the first frame holds it, as this copy does.
    const QImage held = player.currentFrame();
    const QImage heldPixels = held.copy();

    int lastShown = 0;
    int advances = 0;
    bool offMainThread = false;
    QObject::connect(&player, &MoviePlayer::frameChanged, &player, [&] {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        const int shown = shownFrame(player);
        advances += shown > lastShown ? 1 : 0;
        lastShown = std::max(lastShown, shown);
    }, Qt::DirectConnection);
    player.play();
    ASSERT_TRUE(waitFor([&] { return advances >= 10; }, 10s)) << advances;
    EXPECT_FALSE(offMainThread);
    EXPECT_TRUE(held == heldPixels) << "the held frame now reads " << MediaFixtures::readFrameCounter(held);
}

TEST_F(MoviePlayerTest, APlayingPlayerIsDestroyedCleanly)
{
    // Destroyed with frames being drawn, handed over, or just asked for; a
    // frame kept by its caller outlives its player.
    QImage kept;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        auto player = std::make_unique<MoviePlayer>(MoviePlayer::AudioOutput::None);
        ASSERT_TRUE(openMovie(*player, s_movie));
        player->play();
        if (round % 2 == 0) {
            // A frame past the first: the first may be drawn more than once.
            ASSERT_TRUE(waitFor([&] { return shownFrame(*player) > 0; }, 10s));
            kept = player->currentFrame();
        }
        player.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(MediaFixtures::readFrameCounter(kept), 0);
}

TEST_F(MoviePlayerTest, RateVolumeAndMuteAreApplied)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    player.setRate(2.0);
    player.setVolume(40);
    player.setMuted(true);
    EXPECT_TRUE(waitFor([&] { return player.rate() == 2.0 && player.volume() == 40 && player.isMuted(); }, 5s));

    ASSERT_TRUE(openMovie(player, s_movie));
    QElapsedTimer wall;
    wall.start();
    player.play();
    // At double speed the movie time runs well ahead of the wall clock.
    ASSERT_TRUE(waitFor([&] { return player.position() >= 2.5; }, 10s));
    EXPECT_GT(player.position() / (double(wall.elapsed()) / 1000), 1.4);
}

} // namespace
