/*
 * Exercises loading, playing, looping, seeking and unloading on a real player with generated
 * movies. Loads are awaited, while frames and positions that arrive later are polled with a time
 * limit. Where something must not happen, the test expects the polling to run out. The frame
 * counter drawn into the movie tells which frame is really on show, independent of the position
 * the player reports.
 */
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QuilTestSupport/WaitFor.h>

#include "PlayerKitFixtures.h"

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Autoplay = QuilPlayerController::Autoplay;

// The test framework builds a new fixture for each test, so every test starts with an unused
// controller, while the movie files are shared by the suite.
class QuilPlayerControllerTest : public PlayerKitFixtures {
protected:
    QuilPlayerController controller{MoviePlayer::AudioOutput::None};
    MoviePlayer &player() { return *controller.player(); }
};

TEST_F(QuilPlayerControllerTest, StartsEmpty)
{
    EXPECT_FALSE(controller.loops());
    EXPECT_TRUE(controller.currentURL().isEmpty());
    EXPECT_EQ(controller.durationSeconds(), 0.0);
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(QuilPlayerControllerTest, LoadWithoutAutoplayInstallsTheMovieAndWaits)
{
    int urlChanges = 0;
    int durationChanges = 0;
    QObject::connect(&controller, &QuilPlayerController::currentURLChanged, &controller, [&] { ++urlChanges; });
    QObject::connect(&controller, &QuilPlayerController::durationSecondsChanged, &controller, [&] { ++durationChanges; });

    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off));
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(counterMovie()));
    EXPECT_NEAR(controller.durationSeconds(), 3.0, 0.05);
    EXPECT_FALSE(player().isPlaying());
    // The first frame must appear although nothing plays, and the next check gives the position
    // 300 ms in which it must not advance.
    EXPECT_TRUE(waitFor([&] { return shownFrame(player()) == 0; }, 10s));
    EXPECT_FALSE(waitFor([&] { return player().position() > 0.1; }, 300ms));

    // The same movie again changes nothing observable.
    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off));
    // Both counts cover the two loads together, so the second one must not have signalled.
    EXPECT_EQ(urlChanges, 1);
    EXPECT_EQ(durationChanges, 1);
}

TEST_F(QuilPlayerControllerTest, LoadWithAutoplayPlaysAtOnce)
{
    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::On));
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(waitFor([&] { return player().position() > 0.3; }, 10s));
}

TEST_F(QuilPlayerControllerTest, LoopsRestartsAtTheEndUntilSwitchedOff)
{
    int ends = 0;
    QObject::connect(controller.player(), &MoviePlayer::endReached, &controller, [&] { ++ends; });
    controller.setLoops(true);
    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off));
    // Starting at 2.6 leaves about 0.4 s of the three-second movie, which keeps the wait for the
    // end short.
    controller.seek(2.6);
    controller.play();
    ASSERT_TRUE(waitFor([&] { return ends == 1; }, 10s));
    // Started again from zero and still playing.
    EXPECT_TRUE(waitFor([&] { return player().isPlaying() && player().position() > 0.05 && player().position() < 1.5; }, 10s));

    // Switched off while the second round is playing, so the setting has to take effect without a
    // new load or play.
    controller.setLoops(false);
    controller.seek(2.6);
    ASSERT_TRUE(waitFor([&] { return ends == 2; }, 10s));
    EXPECT_TRUE(waitFor([&] { return !player().isPlaying(); }, 5s));
    // A restart would bring the position back near zero. Three seconds at 30 fps are 90 frames
    // counted from 0, which makes 89 the last.
    EXPECT_FALSE(waitFor([&] { return player().position() < 2.5; }, 500ms));
    // The last frame stays on screen.
    EXPECT_TRUE(waitFor([&] { return shownFrame(player()) == 89; }, 5s)) << shownFrame(player());
}

TEST_F(QuilPlayerControllerTest, UnloadEmptiesAndALaterLoadWorksAsAFirst)
{
    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::On));
    // Unloading in the middle of playback has to stop the player and drop its frame as well as the
    // URL and duration.
    controller.unload();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(controller.currentURL().isEmpty());
    EXPECT_EQ(controller.durationSeconds(), 0.0);
    EXPECT_TRUE(player().currentFrame().isNull());

    await(controller.load(QUrl::fromLocalFile(shortMovie()), Autoplay::Off));
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(shortMovie()));
    EXPECT_NEAR(controller.durationSeconds(), 1.0, 0.05);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(waitFor([&] { return !player().currentFrame().isNull(); }, 10s));
}

TEST_F(QuilPlayerControllerTest, AMovieThatCannotBeReadKeepsItsURLWithDurationZero)
{
    for (const QString &path : {folder().filePath(QStringLiteral("missing.mp4")), corruptMovie()}) {
        SCOPED_TRACE(path.toStdString());
        // A readable movie goes first, so the zero duration below has to replace 3 seconds and is
        // not just the initial value.
        await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off));
        await(controller.load(QUrl::fromLocalFile(path), Autoplay::On), 20s);
        EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
        EXPECT_EQ(controller.durationSeconds(), 0.0);
    }
}

TEST_F(QuilPlayerControllerTest, ASupersededLoadChangesNothingMore)
{
    // The load is started but not awaited until after the unload, so it finishes with its movie no
    // longer wanted. Awaiting it still has to return.
    auto first = controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::On);
    controller.unload();
    await(std::move(first));
    EXPECT_TRUE(controller.currentURL().isEmpty());
    EXPECT_EQ(controller.durationSeconds(), 0.0);

    // Two loads overlap and the later one must win. The movies last 3 s and 1 s, so the duration
    // shows which one was installed, and playback is not checked here.
    auto second = controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::On);
    auto third = controller.load(QUrl::fromLocalFile(shortMovie()), Autoplay::Off);
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(shortMovie()));
    EXPECT_NEAR(controller.durationSeconds(), 1.0, 0.05);
}

TEST_F(QuilPlayerControllerTest, SeekIsFrameExactAtSixHundredthsOfASecond)
{
    await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off));
    // In steps of 1/600 s, 1.0001 s is 600.06 steps and lands on 600, exactly 1.0, so the position
    // is compared without a tolerance. At 30 fps that is the start of frame 30.
    controller.seek(1.0001);
    EXPECT_EQ(player().position(), 1.0);
    EXPECT_TRUE(waitFor([&] { return shownFrame(player()) == 30; }, 10s));
    // A time inside a frame shows that frame.
    controller.seek(2.05);
    // 2.05 s times 30 is 61.5, halfway through frame 61.
    EXPECT_TRUE(waitFor([&] { return shownFrame(player()) == 61; }, 10s)) << shownFrame(player());
}

TEST_F(QuilPlayerControllerTest, EndsItsLoadWhenDestroyedMidway)
{
    // Held on the heap so that it can be destroyed while its load is pending. The task outlives
    // the controller and must still end, without an exception, within five seconds.
    auto controllerOnHeap = std::make_unique<QuilPlayerController>(MoviePlayer::AudioOutput::None);
    auto load = controllerOnHeap->load(QUrl::fromLocalFile(counterMovie()), Autoplay::On);
    controllerOnHeap.reset();
    EXPECT_NO_THROW(await(std::move(load), 5s));
}

} // namespace
