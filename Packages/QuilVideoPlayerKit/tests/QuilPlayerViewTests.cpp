/*
 * Drives real player views through their buttons, keys and scrubber and checks the effect on the
 * player, the labels and the painted pixels. Child widgets are found by object name, so renaming
 * one in the view breaks these tests. Key events are sent straight to a chosen widget, which
 * decides whether the view or the scrubber handles them.
 */
#include <QuilVideoPlayerKit/QuilPlayerView.h>

#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QuilTestSupport/WaitFor.h>

#include "PlayerKitFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Autoplay = QuilPlayerController::Autoplay;

class QuilPlayerViewTest : public PlayerKitFixtures {
protected:
    // The movie is loaded before a test builds its view, so the view has to pick up the duration
    // and position in its constructor and not from a signal.
    void SetUp() override { await(controller.load(QUrl::fromLocalFile(counterMovie()), Autoplay::Off)); }

    // Grabs the surface widget, so the counter is read from what the view painted after scaling
    // and not from the player's own image.
    static int paintedFrame(QuilPlayerView &view)
    {
        auto *surface = view.findChild<QWidget *>(QStringLiteral("videoSurface"));
        return MediaFixtures::readFrameCounter(surface->grab().toImage());
    }

    QuilPlayerController controller{MoviePlayer::AudioOutput::None};
};

TEST_F(QuilPlayerViewTest, TwoViewsOfOnePlayerPaintTheSameFrame)
{
    QuilPlayerView sales(&controller);
    QuilPlayerView customer(&controller);
    // Different sizes make each view scale the shared frame differently.
    sales.resize(480, 400);
    customer.resize(200, 180);
    sales.show();
    customer.show();
    // Taken after both views are set up, so only the renders caused by the seeks count. The limit
    // of 12 for three seeks leaves room for four renders each.
    const quint64 renderedBefore = controller.player()->renderedFrameCount();
    // The seeks go back as well as forward. Frame 45 starts at 45 / 30 = 1.5 s.
    for (int frame : {45, 12, 80}) {
        SCOPED_TRACE(frame);
        controller.seek(frame / 30.0);
        ASSERT_TRUE(waitFor([&] { return paintedFrame(sales) == frame && paintedFrame(customer) == frame; }, 10s))
            << paintedFrame(sales) << " " << paintedFrame(customer);
    }
    // One render per new frame, whatever the number of views.
    EXPECT_LE(controller.player()->renderedFrameCount() - renderedBefore, 12u);
}

TEST_F(QuilPlayerViewTest, TheBarsBesideAFrameOfAnotherShapeAreBlack)
{
    QuilPlayerView view(&controller);
    view.resize(640, 300); // far wider than the movie's 4:3
    view.show();
    controller.seek(45 / 30.0);
    auto *surface = view.findChild<QWidget *>(QStringLiteral("videoSurface"));
    // True once the middle column holds any pixel that is not black. Without this wait an empty
    // surface, which is black all over, would pass the checks of the bars.
    const auto framePainted = [&] {
        const QImage image = surface->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(image.width() / 2, y) != QColor(Qt::black))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(framePainted, 10s));
    const QImage shown = surface->grab().toImage();
    // Works out where the frame should lie from the grabbed size: a surface 270 high gives a frame
    // 360 wide.
    const QSize fitted = QSize(320, 240).scaled(shown.size(), Qt::KeepAspectRatio);
    // More than 20 spare pixels leave a bar of about 10 or more on either side, so the probes one
    // pixel in from the corners cannot hit the frame.
    ASSERT_LT(fitted.width(), shown.width() - 20);
    for (const QPoint bar : {QPoint(1, 1), QPoint(1, shown.height() - 2), QPoint(shown.width() - 2, 1),
                             QPoint(shown.width() - 2, shown.height() - 2)})
        EXPECT_EQ(shown.pixelColor(bar), QColor(Qt::black)) << bar.x() << "," << bar.y();
}

TEST_F(QuilPlayerViewTest, PlayPauseButtonAndSpaceKeyToggleThePlayer)
{
    QuilPlayerView view(&controller);
    view.show();
    auto *button = view.findChild<QToolButton *>(QStringLiteral("playPauseButton"));
    ASSERT_NE(button, nullptr);
    // The text comes from the view's constructor, as the player has not changed state yet.
    EXPECT_EQ(button->text(), QStringLiteral("Play"));
    button->click();
    EXPECT_TRUE(controller.player()->isPlaying());
    EXPECT_EQ(button->text(), QStringLiteral("Pause"));
    button->click();
    EXPECT_FALSE(controller.player()->isPlaying());

    // The event lives on the stack and can be sent twice, because sendEvent delivers it at once
    // and does not take ownership.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&view, &space);
    EXPECT_TRUE(controller.player()->isPlaying());
    QApplication::sendEvent(&view, &space);
    EXPECT_FALSE(controller.player()->isPlaying());
}

TEST_F(QuilPlayerViewTest, MuteButtonAndKeyToggleTheSound)
{
    QuilPlayerView view(&controller);
    view.show();
    auto *mute = view.findChild<QToolButton *>(QStringLiteral("muteButton"));
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
    mute->click();
    // The button's text and check mark follow the player's signal, so they are read only after the
    // player reports the change.
    ASSERT_TRUE(waitFor([&] { return controller.player()->isMuted(); }, 5s));
    EXPECT_EQ(mute->text(), QStringLiteral("Unmute"));
    EXPECT_TRUE(mute->isChecked());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    QApplication::sendEvent(&view, &key);
    ASSERT_TRUE(waitFor([&] { return !controller.player()->isMuted(); }, 5s));
    EXPECT_FALSE(mute->isChecked());
}

TEST_F(QuilPlayerViewTest, ScrubberShowsAndMovesTheTime)
{
    QuilPlayerView view(&controller);
    view.show();
    auto *scrubber = view.findChild<QSlider *>(QStringLiteral("scrubber"));
    auto *time = view.findChild<QLabel *>(QStringLiteral("timeLabel"));
    ASSERT_NE(scrubber, nullptr);
    ASSERT_NE(time, nullptr);
    // One step is a millisecond, so the three-second movie ends near 3000, with 50 ms allowed for
    // the real length of the file.
    EXPECT_NEAR(scrubber->maximum(), 3000, 50);
    EXPECT_EQ(time->text(), QStringLiteral("0:00 / 0:03"));

    // A key step on the focused scrubber seeks one second on.
    scrubber->setFocus();
    // Sent to the scrubber, which handles arrows itself with its single step of 1000. The same key
    // sent to the view would jump five seconds.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(scrubber, &right);
    EXPECT_TRUE(waitFor([&] { return shownFrame(*controller.player()) == 30; }, 10s));
    EXPECT_EQ(time->text(), QStringLiteral("0:01 / 0:03"));

    // Playing moves the scrubber along.
    controller.play();
    // No key or click is involved here, so only the player's position signal can move the handle
    // past 2000.
    EXPECT_TRUE(waitFor([&] { return scrubber->value() >= 2000; }, 10s));
    EXPECT_TRUE(time->text().startsWith(QStringLiteral("0:02")));
}

TEST_F(QuilPlayerViewTest, ArrowKeysOnTheViewStepFiveSecondsWithinTheMovie)
{
    QuilPlayerView view(&controller);
    view.show();
    // From 0 the step asks for 5 s and is held at the end, 3.0. The step back asks for -2 and is
    // held at 0.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&view, &right);
    EXPECT_EQ(controller.player()->position(), 3.0);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&view, &left);
    EXPECT_EQ(controller.player()->position(), 0.0);
}

} // namespace
