/*
 * Drives a MoviePlayer through opening, seeking, playing, drawing and closing, and checks how a
 * device folder decides whether hardware OpenGL may be available. The frames of the test movies
 * carry their own index in the picture, so a test learns which frame is shown by reading pixels,
 * not by trusting the reported position. The player works asynchronously, so the tests wait on a
 * condition with a time limit, and a wait that is expected to fail checks that something does not
 * happen. The suite's common files are made once, while each player test builds its own player
 * without audio output.
 */
#include <QuilPlatform/AcceleratedOpenGL.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QuilTestSupport/WaitFor.h>

#include <QuilTestSupport/MediaFixtures.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QElapsedTimer>
#include <QThread>
#include <QTransform>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before the suite's first test, so the tests share these two files
    // and must leave them unchanged.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        // Three seconds at 30 frames a second give frames 0 to 89, the numbers the tests below
        // expect.
        s_movie = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("counter.mp4"), MovieRecipe::counter(3, 30));
        s_corrupt = MediaFixtures::makeNonMovie(s_folder->path(), QStringLiteral("corrupt.mp4"));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the movies in it, so no player may still need
        // them here.
        delete s_folder;
        s_folder = nullptr;
    }

    // Turns the asynchronous open into a blocking call with a limit of 20 seconds. The result is
    // the duration, or empty when the open fails.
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
    // The tolerance is a frame and a half (a frame lasts 0.033 seconds), as a container may round
    // its duration.
    EXPECT_NEAR(*duration, 3.0, 0.05);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
    EXPECT_EQ(player.currentFrame().size(), QSize(160, 120));
}

// Each view's size is registered under a QObject, whose destruction withdraws it. The movie is 160
// by 120, so every expected size is the largest 4:3 picture that fits the view, up to the movie's
// own size.
TEST_F(MoviePlayerTest, DrawsFramesAtTheLargestViewSizeNeverAboveTheMovies)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie).has_value());
    const auto shownAt = [&](QSize size) {
        return waitFor([&] { return player.currentFrame().size() == size; }, 10s);
    };
    // The movie's first frame itself: a frame drawn before it was decoded is black.
    ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
    ASSERT_TRUE(shownAt(QSize(160, 120)));

    auto small = std::make_unique<QObject>();
    auto wide = std::make_unique<QObject>();
    // The width limits this one: 80 wide at 4:3 is 60 high.
    player.setViewSize(small.get(), QSize(80, 80));
    EXPECT_TRUE(shownAt(QSize(80, 60))) << "the paused frame is drawn again at the view's size";
    // Here the height limits: 90 high at 4:3 is 120 wide, which also beats the 80 by 60 of the
    // small view, still registered.
    player.setViewSize(wide.get(), QSize(400, 90));
    EXPECT_TRUE(shownAt(QSize(120, 90))) << "the largest view, the movie's aspect kept";
    player.setViewSize(wide.get(), QSize(1920, 1080));
    EXPECT_TRUE(shownAt(QSize(160, 120))) << "never above the movie's own size";
    wide.reset();
    EXPECT_TRUE(shownAt(QSize(80, 60))) << "a destroyed view is forgotten";
    // An empty size withdraws a view whose object is still alive.
    player.setViewSize(small.get(), QSize());
    EXPECT_TRUE(shownAt(QSize(160, 120))) << "with no view, the movie's own size";
    EXPECT_EQ(shownFrame(player), 0);
}

// The picture of a texture, read in a context of our own that shares with the player's.
QImage readTexture(const MoviePlayer::GlFrame &frame)
{
    // Qt has a global share context only when sharing was asked for before the application object
    // was made. The caller skips its test before reaching this point if the player does not draw
    // with OpenGL.
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    QOpenGLContext context;
    context.setFormat(shared->format());
    context.setShareContext(shared);
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    QOpenGLExtraFunctions *gl = context.extraFunctions();
    // Contexts that share have textures in common but not framebuffer objects, so this context
    // needs its own to read the texture through.
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.texture, 0);
    QImage image(frame.size, QImage::Format_RGBA8888);
    // A row of RGBA8888 is four bytes a pixel, so an alignment of 4 adds no padding and matches
    // QImage's rows.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL hands over row 0 first and it lands in the image's top row without a flip. The frame
    // number is therefore readable only if the texture stores the picture's top row first.
    gl->glReadPixels(0, 0, frame.size.width(), frame.size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    context.doneCurrent();
    return image;
}

// Runs where the application has OpenGL (under X, QT_QPA_PLATFORM=xcb); the
// offscreen platform has none, and the player draws in software there.
TEST_F(MoviePlayerTest, WithOpenGLTheFrameIsATextureOtherContextsRead)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None, MoviePlayer::Rendering::OpenGLWhereAvailable);
    if (!player.isRenderingWithOpenGL())
        GTEST_SKIP() << "no shared OpenGL context on this platform";
    ASSERT_TRUE(openMovie(player, s_movie).has_value());
    ASSERT_TRUE(waitFor([&] { return player.currentGlFrame() != nullptr; }, 10s));
    // When drawing with OpenGL the player offers its picture only as a texture; the software frame
    // stays null.
    EXPECT_TRUE(player.currentFrame().isNull());
    const auto frame = player.currentGlFrame();
    EXPECT_EQ(frame->size, QSize(160, 120));
    EXPECT_EQ(MediaFixtures::readFrameCounter(readTexture(*frame)), 0) << "the texture's first row is the picture's top";

    // `frame` is still held during this seek, so the new picture must come in another texture and
    // the old one must still read 0.
    player.seek(1.0);
    ASSERT_TRUE(waitFor([&] { return player.currentGlFrame() != frame; }, 10s));
    EXPECT_NE(player.currentGlFrame()->texture, frame->texture) << "a texture still held is not drawn over";
    EXPECT_EQ(MediaFixtures::readFrameCounter(readTexture(*frame)), 0);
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
    // Two empty images give 0 / 0, which is not a number and fails the caller's less-than check.
    return sum / (double(x.width()) * x.height());
}

// A quarter turn swaps width and height, which the size check sees. Turns of 90 and 270 degrees
// give the same size, though, and 180 keeps it, so only the comparison of pixels tells those
// apart.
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
        // Half a second at 30 frames a second is frame 15.
        player.seek(0.5);
        ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 15; }, 10s));
        // The stored frame turned clockwise by the movie's angle; the two
        // scalers' colours differ a little, a turn the wrong way a lot.
        const QImage expected = MediaFixtures::decodeFrames(turned).value(15).transformed(QTransform().rotate(degrees));
        // This has to stop the test on a mismatch, because meanDifference walks both images by the
        // size of the first.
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
    // The playing state changes with the call itself, while the position may still move for a
    // moment.
    EXPECT_FALSE(player.isPlaying());
    // The position settles once the pause reaches the core; then it holds.
    double held = -1;
    // Each poll compares the position with the one before and, if they are equal, watches another
    // 300 ms for a change. `held` starts at -1, so the first poll only records a value.
    ASSERT_TRUE(waitFor([&] {
        const double now = player.position();
        const bool same = now == held;
        held = now;
        return same && !waitFor([&] { return player.position() != held; }, 300ms);
    }, 10s));
    EXPECT_FALSE(waitFor([&] { return player.position() != held; }, 500ms));
    // A position short of the movie's end shows that the pause stopped it, not the end.
    EXPECT_LT(held, 3.0);
    // One change for play and one for pause is the least; further ones are accepted.
    EXPECT_GE(playingChanges, 2);
}

// A time to seek to and the zero-based frame whose span holds it: the time times 30, rounded down.
// So 2.05 gives 61.5 and frame 61, and 0.99 gives 29.7 and frame 29, the last one before the
// keyframe at 30.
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
    // One player takes all the cases in turn, so the seeks go backwards as well as forwards.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.seconds);
        player.seek(c.seconds);
        EXPECT_TRUE(waitFor([&] { return shownFrame(player) == c.frame; }, 10s)) << "shows " << shownFrame(player);
        // One frame of tolerance allows the position to be the start of the frame: for 0.99 that
        // is 29 / 30, or 0.967.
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
    // This wait should run out: a second report of the same end would make it succeed.
    EXPECT_FALSE(waitFor([&] { return ends > 1; }, 500ms));
    // Reaching the end stops playing without a call to pause.
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownFrame(player) == 89; }, 5s)) << shownFrame(player);

    // Played again from the start, it reports its next end once more.
    player.seek(2.8);
    player.play();
    // `ends` is never reset, so the second end brings it to 2.
    ASSERT_TRUE(waitFor([&] { return ends == 2; }, 10s));
}

// A failed open must still resolve its result, with no duration and no picture, instead of leaving
// the caller waiting.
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
    // The second open resolves the first one empty, even though both name the same movie.
    EXPECT_FALSE(await(std::move(first)).has_value());
    EXPECT_TRUE(await(std::move(second)).has_value());

    auto third = player.open(s_movie);
    player.close();
    EXPECT_FALSE(await(std::move(third)).has_value());
    EXPECT_TRUE(player.currentFrame().isNull());
    // Nothing is waited for here: close must reset the picture and the position before it returns.
    EXPECT_EQ(player.position(), 0.0);
}

TEST_F(MoviePlayerTest, CloseRemovesThePicture)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    // Play and pause in direct succession may leave work under way when close is called.
    player.play();
    player.pause();
    ASSERT_TRUE(waitFor([&] { return !player.currentFrame().isNull(); }, 10s));
    player.close();
    EXPECT_TRUE(player.currentFrame().isNull());
    // Watches for a late frame, drawn before the close but delivered after it, that would bring
    // the picture back.
    EXPECT_FALSE(waitFor([&] { return !player.currentFrame().isNull(); }, 300ms));

    // And the next movie opens as on a new player.
    EXPECT_TRUE(openMovie(player, s_movie).has_value());
    EXPECT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
}

TEST_F(MoviePlayerTest, AnOpenRightAfterACloseIsNotStoppedByIt)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    // The second round starts on a player that has already been played and closed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(openMovie(player, s_movie).has_value());
        player.close();
        EXPECT_TRUE(player.currentFrame().isNull());
        // Opened before the stop has even reached mpv.
        ASSERT_TRUE(openMovie(player, s_movie).has_value());
        ASSERT_TRUE(waitFor([&] { return shownFrame(player) == 0; }, 10s));
        player.play();
        // Playing on past 0.2 seconds shows that the earlier close did not stop the new movie.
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
    // QImage copies share their pixels, so `held` would change if the player drew into that memory
    // again. copy() makes separate pixels to compare with.
    const QImage heldPixels = held.copy();

    int lastShown = 0;
    int advances = 0;
    bool offMainThread = false;
    // A direct connection runs the lambda in the thread that emits the signal. A queued one would
    // run it in the player's thread and hide an emission from elsewhere.
    QObject::connect(&player, &MoviePlayer::frameChanged, &player, [&] {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        const int shown = shownFrame(player);
        // Only a number above the highest so far counts, so a frame drawn twice adds nothing: 0,
        // 1, 1, 3 makes two advances.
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
    // Even rounds destroy the player after a frame has been shown, odd ones right after play, when
    // the first frames may still be on their way.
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
        // Delivers what is still queued after the player is gone, so that a late call to it would
        // show up in this round.
        QCoreApplication::processEvents();
    }
    EXPECT_GT(MediaFixtures::readFrameCounter(kept), 0);
}

TEST_F(MoviePlayerTest, RateVolumeAndMuteAreApplied)
{
    MoviePlayer player(MoviePlayer::AudioOutput::None);
    // These are set before a movie is open and must still hold for the one opened below.
    player.setRate(2.0);
    player.setVolume(40);
    player.setMuted(true);
    EXPECT_TRUE(waitFor([&] { return player.rate() == 2.0 && player.volume() == 40 && player.isMuted(); }, 5s));

    // At double speed the movie runs ahead of one played at its own speed
    // from the same moment, however slowly a busy machine plays both.
    MoviePlayer reference(MoviePlayer::AudioOutput::None);
    ASSERT_TRUE(openMovie(player, s_movie));
    ASSERT_TRUE(openMovie(reference, s_movie));
    // The reference starts first, so any head start is its own and the player can lead only
    // through its rate.
    reference.play();
    player.play();
    // Stops short of the end at 3.0, where the reference could catch up.
    ASSERT_TRUE(waitFor([&] { return player.position() >= 2.5; }, 20s));
    EXPECT_GT(player.position(), reference.position());
}

} // namespace

// Only a render node or NVIDIA's control device promises drawing by hardware;
// a card node alone (a display without a render engine) does not.
TEST(AcceleratedOpenGL, MayBeAvailableOnlyWithARenderNodeOrNvidiasDevice)
{
    // The files to create below a device folder, and whether they should count as a sign of
    // hardware drawing.
    struct Case {
        QStringList files;
        bool available;
    };
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("dri/card0")}, false},
        {{QStringLiteral("dri/card0"), QStringLiteral("dri/renderD128")}, true},
        {{QStringLiteral("nvidiactl")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(' ')).toStdString());
        // A temporary folder takes the place of /dev, so the result does not depend on the machine
        // running the test.
        QTemporaryDir devices;
        for (const QString &file : c.files) {
            // Opening a file does not create its folders, so `dri` has to exist first.
            QDir(devices.path()).mkpath(QFileInfo(devices.filePath(file)).path());
            // Opening for writing creates an empty file, which is closed again as the temporary
            // QFile goes away.
            QFile(devices.filePath(file)).open(QIODevice::WriteOnly);
        }
        EXPECT_EQ(quil::AcceleratedOpenGL::mayBeAvailable(devices.path()), c.available);
    }
}
