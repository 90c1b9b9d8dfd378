/*
 * Drives the trim view through its own child widgets, with a QuilPlayerController behind it that
 * has no audio output. The fixture looks up sliders, labels and buttons by object name, and the
 * two callbacks it hands to the view record the saved range and count the cancels. Slider values
 * are milliseconds, while startSeconds(), endSeconds() and the saved pair are seconds. Whether a
 * test calls load() before or after makeView() matters: it decides if the view starts out with a
 * known duration.
 */
#include <QuilVideoPlayerKit/QuilTrimView.h>

#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QuilTestSupport/WaitFor.h>

#include "PlayerKitFixtures.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Autoplay = QuilPlayerController::Autoplay;

class QuilTrimViewTest : public PlayerKitFixtures {
protected:
    // Returns only once the load has finished, so callers can check the duration at once.
    // Autoplay::Off keeps the player at position 0, which the drag test relies on.
    void load(const QString &movie) { await(controller.load(QUrl::fromLocalFile(movie), Autoplay::Off)); }

    std::unique_ptr<QuilTrimView> makeView()
    {
        auto view = std::make_unique<QuilTrimView>(
            &controller, [this](double start, double end) { saved = {start, end}; }, [this] { ++cancels; });
        // findChild gives null for an unknown name, so these strings must match the view's object
        // names. The view owns the widgets: the pointers hold only while the returned view lives,
        // and another makeView() replaces them.
        startSlider = view->findChild<QSlider *>(QStringLiteral("startSlider"));
        endSlider = view->findChild<QSlider *>(QStringLiteral("endSlider"));
        startTime = view->findChild<QLabel *>(QStringLiteral("startTimeLabel"));
        endTime = view->findChild<QLabel *>(QStringLiteral("endTimeLabel"));
        saveButton = view->findChild<QPushButton *>(QStringLiteral("saveButton"));
        cancelButton = view->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        return view;
    }

    QuilPlayerController controller{MoviePlayer::AudioOutput::None};
    std::optional<std::pair<double, double>> saved;
    int cancels = 0;
    QSlider *startSlider = nullptr;
    QSlider *endSlider = nullptr;
    QLabel *startTime = nullptr;
    QLabel *endTime = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

TEST_F(QuilTrimViewTest, AKnownDurationGivesTheWholeMovieAsRange)
{
    load(counterMovie());
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->startSeconds(), 0.0);
    EXPECT_EQ(view->endSeconds(), controller.durationSeconds());
    EXPECT_EQ(startSlider->maximum(), endSlider->maximum());
    EXPECT_NEAR(endSlider->maximum(), 3000, 50);
    EXPECT_EQ(endSlider->value(), endSlider->maximum());
    EXPECT_EQ(startTime->text(), QStringLiteral("00:00.0"));
    EXPECT_EQ(endTime->text(), QuilTrimView::timeText(controller.durationSeconds()));
    EXPECT_TRUE(saveButton->isEnabled());
    saveButton->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->first, 0.0);
    EXPECT_EQ(saved->second, controller.durationSeconds());
}

TEST_F(QuilTrimViewTest, ADurationThatArrivesLateFillsTheEnd)
{
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->endSeconds(), 0.0);
    // Without a duration the slider still has a maximum of 100, yet the end counts as 0 s and
    // saving is off.
    EXPECT_EQ(endSlider->maximum(), 100);
    EXPECT_FALSE(saveButton->isEnabled());

    load(counterMovie());
    EXPECT_EQ(view->endSeconds(), controller.durationSeconds());
    EXPECT_NEAR(endSlider->value(), 3000, 50);
    EXPECT_TRUE(saveButton->isEnabled());

    // A chosen end stays when another duration arrives.
    endSlider->setValue(2000);
    load(shortMovie());
    EXPECT_EQ(view->endSeconds(), 2.0);
}

TEST_F(QuilTrimViewTest, CrossedSlidersSaveTheRangeInOrder)
{
    load(counterMovie());
    auto view = makeView();
    view->show();
    startSlider->setValue(2500);
    endSlider->setValue(500);
    EXPECT_EQ(startTime->text(), QStringLiteral("00:02.5"));
    EXPECT_EQ(endTime->text(), QStringLiteral("00:00.5"));
    saveButton->click();
    ASSERT_TRUE(saved);
    // The labels keep the crossed positions, 2.5 s and 0.5 s; the smaller value comes first only
    // in the saved pair.
    EXPECT_EQ(*saved, std::make_pair(0.5, 2.5));
    cancelButton->click();
    EXPECT_EQ(cancels, 1);
}

struct RangeCase {
    int start;
    int end;
    bool savable;
};

TEST_F(QuilTrimViewTest, SaveNeedsAtLeastATenthOfASecondTwice)
{
    load(counterMovie());
    auto view = makeView();
    view->show();
    // The gap must reach 200 ms, whichever slider is ahead: 1000 to 1199 is 199 and too short,
    // 1000 to 1200 is enough, and so is the crossed 1400 to 1200.
    constexpr RangeCase kCases[] = {{1000, 1100, false}, {1000, 1199, false}, {1000, 1200, true},
                                    {1300, 1150, false}, {1400, 1200, true}, {2000, 2000, false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        startSlider->setValue(c.start);
        endSlider->setValue(c.end);
        EXPECT_EQ(saveButton->isEnabled(), c.savable);
    }
}

TEST_F(QuilTrimViewTest, TheEndOfADragShowsTheFrameAtTheCut)
{
    load(counterMovie());
    auto view = makeView();
    view->show();
    // While the slider is held down, startSeconds() follows it but the player stays at 0;
    // releasing it brings the seek. The expected frame is 1.5 s × 30 frames per second = 45.
    startSlider->setSliderDown(true);
    startSlider->setValue(1500);
    EXPECT_EQ(view->startSeconds(), 1.5);
    EXPECT_EQ(controller.player()->position(), 0.0);
    startSlider->setSliderDown(false);
    EXPECT_TRUE(waitFor([&] { return shownFrame(*controller.player()) == 45; }, 10s));

    // A key step lands at once.
    endSlider->setValue(2000);
    EXPECT_TRUE(waitFor([&] { return shownFrame(*controller.player()) == 60; }, 10s));
}

struct TextCase {
    double seconds;
    const char *text;
};

TEST(QuilTrimViewText, MinutesAndTenthsOfSeconds)
{
    // Rounding to tenths must carry into the seconds: 9.96 becomes 10.0, not 9.10. Minutes run
    // past 59 because there is no hour field, so 3661.24 s is 61 × 60 + 1.24, shown as 61:01.2.
    // Negative times show as zero.
    constexpr TextCase kCases[] = {{75.3, "01:15.3"}, {0, "00:00.0"}, {9.96, "00:10.0"},
                                   {600, "10:00.0"}, {3661.24, "61:01.2"}, {-3, "00:00.0"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(QuilTrimView::timeText(c.seconds), QString::fromLatin1(c.text));
    }
}

} // namespace
