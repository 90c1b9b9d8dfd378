/*
 * Checks how a status light turns the state it is asked for into the state it shows, and how its
 * bubbles, colours and motion follow. The fixture puts a light into a shown container with a
 * chosen style, and tests of the hold's timing hand it a manual clock before setting Busy, so time
 * moves just when they advance it. Growing and shrinking of the alert bubble is awaited in real
 * time instead. Motion curves and style presets are checked as plain values, without a widget.
 */
#include <QuilUIKit/StatusLight.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using namespace std::chrono_literals;
using State = StatusLight::State;

namespace {

// host() creates the light and m_light points at it, but the returned container owns it. A test
// must keep that pointer alive for as long as it uses m_light.
class StatusLightTest : public testing::Test {
protected:
    // Forces motion on whatever the machine prefers, because several tests expect a running
    // animation. TearDown clears the override again.
    void SetUp() override { ReduceMotion::shared().setSettingValue(false); }
    void TearDown() override
    {
        ReduceMotion::shared().setSettingValue(std::nullopt);
        // A hold cancelled with its light ends on the event loop.
        QCoreApplication::processEvents();
    }

    // A light in a container whose style the test picks; shown, so it applies its state.
    std::unique_ptr<QWidget> host(const StatusLightStyle &style, State first = State::Ready)
    {
        auto container = std::make_unique<QWidget>();
        // Each call replaces m_light, so after a second host() it refers to the newer light.
        m_light = new StatusLight(QStringLiteral("wifi"), first, 38, container.get());
        // Applied before show(), so the first state is already shown under the tested style,
        // including its hold time.
        StatusLight::setStyleBelow(container.get(), style);
        m_light->resize(m_light->sizeHint());
        container->resize(120, 120);
        container->show();
        return container;
    }
    // The standard style with its minimum busy time, in seconds, replaced; a short one keeps the
    // arithmetic simple, a long one keeps Busy in place for the whole test.
    StatusLightStyle quickHold(double seconds) const
    {
        StatusLightStyle style = StatusLightStyle::standard();
        style.minimumBusyDisplay = seconds;
        return style;
    }
    StatusLight *m_light = nullptr;
    // A fixture member, so it outlives the containers, which are locals of the tests.
    ManualClock m_clock;
};

} // namespace

TEST_F(StatusLightTest, ShortBusyIsHeldForTheMinimumThenShowsTheLatestWish)
{
    auto window = host(StatusLightStyle::standard());
    m_light->setClock(m_clock);
    m_light->setState(State::Busy);
    EXPECT_EQ(m_light->shown(), State::Busy);
    m_clock.advance(200ms);
    // The wish changes to Ready, but what is shown stays Busy until the minimum has passed.
    m_light->setState(State::Ready);
    EXPECT_EQ(m_light->shown(), State::Busy);
    EXPECT_TRUE(m_light->isHoldingBusy());
    // 200 + 399 = 599 ms is still inside the standard hold; the next millisecond completes 600 ms
    // and releases it.
    m_clock.advance(399ms);
    EXPECT_EQ(m_light->shown(), State::Busy);
    m_clock.advance(1ms);
    EXPECT_EQ(m_light->shown(), State::Ready);
    EXPECT_FALSE(m_light->isHoldingBusy());
}

TEST_F(StatusLightTest, BusyAgainWithinTheHoldRestartsIt)
{
    auto window = host(quickHold(0.4));
    m_light->setClock(m_clock);
    m_light->setState(State::Busy);
    m_clock.advance(250ms);
    m_light->setState(State::Ready);
    // Going Busy again at 250 ms starts a new 400 ms hold that ends at 650 ms. The first would
    // have ended at 400 ms, so still showing Busy at 640 ms proves the restart.
    m_light->setState(State::Busy);
    m_light->setState(State::Ready);
    // The first hold would have ended here; the second runs 400 ms from its start.
    m_clock.advance(390ms);
    EXPECT_EQ(m_light->shown(), State::Busy);
    m_clock.advance(10ms);
    EXPECT_EQ(m_light->shown(), State::Ready);
}

TEST_F(StatusLightTest, ProblemOrAttentionEndsTheHoldAtOnce)
{
    for (State interrupting : {State::Problem, State::Attention}) {
        SCOPED_TRACE(int(interrupting));
        auto window = host(quickHold(0.2));
        m_light->setClock(m_clock);
        // The light is already showing Ready by now, so the expected two changes are the switch to
        // Busy and the switch to the interrupting state.
        QSignalSpy shown(m_light, &StatusLight::shownChanged);
        m_light->setState(State::Busy);
        m_light->setState(interrupting);
        EXPECT_EQ(m_light->shown(), interrupting);
        EXPECT_FALSE(m_light->isHoldingBusy());
        // The cancelled hold never changes what is shown afterwards.
        m_clock.advance(1s);
        EXPECT_EQ(m_light->shown(), interrupting);
        EXPECT_EQ(shown.count(), 2);
    }
}

TEST_F(StatusLightTest, FirstShownStateDecidesTheHold)
{
    // No manual clock is set here, so the hold must be long enough not to run out in real time
    // during the checks. A light that first appears as Busy starts a hold just as a later change
    // to Busy would.
    auto busy = host(quickHold(5), State::Busy);
    EXPECT_EQ(m_light->shown(), State::Busy);
    EXPECT_TRUE(m_light->isHoldingBusy());
    auto ready = host(quickHold(5), State::Ready);
    EXPECT_EQ(m_light->shown(), State::Ready);
    EXPECT_FALSE(m_light->isHoldingBusy());
}

TEST_F(StatusLightTest, BadgeAndAlertCounts)
{
    struct Case {
        std::optional<qint64> badge;
        StatusLightBadgePosition position;
        // Whether a count bubble is drawn on the disc; the text under the disc is expected
        // separately, so a Below badge has text but no bubble.
        bool bubble;
        QString below;
    };
    // The count below the disc is grouped by the default locale, so it is fixed to one that writes
    // 1234 as "1,234".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // No badge, zero and negative counts draw nothing, and Hidden suppresses even a positive
    // count.
    const Case cases[] = {
        {std::nullopt, StatusLightBadgePosition::TopTrailing, false, {}},
        {0, StatusLightBadgePosition::TopTrailing, false, {}},
        {-3, StatusLightBadgePosition::TopTrailing, false, {}},
        {99, StatusLightBadgePosition::TopTrailing, true, {}},
        {100, StatusLightBadgePosition::BottomTrailing, true, {}},
        {1234, StatusLightBadgePosition::Below, false, QStringLiteral("1,234")},
        {7, StatusLightBadgePosition::Hidden, false, {}},
    };
    for (const Case &c : cases) {
        // A missing badge is traced as -99, a number that no other row uses.
        SCOPED_TRACE(c.badge.value_or(-99));
        StatusLightStyle style = StatusLightStyle::standard();
        style.badgePosition = c.position;
        auto window = host(style);
        m_light->setBadge(c.badge);
        m_light->setAlert(2);
        EXPECT_EQ(!m_light->badgeRect().isEmpty(), c.bubble);
        EXPECT_EQ(m_light->countBelowText(), c.below);
        // The alert bubble stays, whatever the badge does.
        EXPECT_FALSE(m_light->alertRect().isEmpty());
    }
    QLocale::setDefault(QLocale::c());
    // 99 is the largest count written out; from 100 on the bubble text is capped.
    EXPECT_EQ(StatusLight::bubbleText(99), QStringLiteral("99"));
    EXPECT_EQ(StatusLight::bubbleText(100), QStringLiteral("99+"));
}

TEST_F(StatusLightTest, BubblesSitOnTheCornersTheirPositionNames)
{
    auto window = host(StatusLightStyle::standard());
    m_light->setBadge(3);
    m_light->setAlert(1);
    // The light is created with a size of 38, so the overhang of 7 × d / 38 comes to exactly 7
    // here.
    const QRectF disc = m_light->discRect();
    // Top-trailing badge and the alert share the corner, 7 × d / 38 beyond it.
    EXPECT_NEAR(m_light->badgeRect().right(), disc.right() + 7, 0.01);
    EXPECT_NEAR(m_light->badgeRect().top(), disc.top() - 7, 0.01);
    EXPECT_EQ(m_light->alertRect(), m_light->badgeRect());

    StatusLightStyle bottom = StatusLightStyle::standard();
    bottom.badgePosition = StatusLightBadgePosition::BottomTrailing;
    StatusLight::setStyleBelow(window.get(), bottom);
    // Moving the badge to the bottom leaves the alert at the top, so the two no longer share a
    // corner.
    EXPECT_NEAR(m_light->badgeRect().bottom(), disc.bottom() + 7, 0.01);
    EXPECT_NEAR(m_light->alertRect().top(), disc.top() - 7, 0.01);

    // The alert bubble is painted last, over the badge, in the problem colour.
    StatusLight::setStyleBelow(window.get(), StatusLightStyle::standard());
    // The bubble grows in, so the grab has to wait until it is at full size or the sampled pixel
    // might not be covered yet.
    ASSERT_TRUE(test::waitFor([&] { return m_light->alertPresence() == 1.0; }, 3s));
    const QImage image = m_light->grab().toImage();
    // Sampling 4 pixels left of the centre keeps clear of the digit drawn in the middle and reads
    // the bubble's fill.
    const QPoint corner = m_light->alertRect().center().toPoint() + QPoint(-4, 0);
    const QColor painted = image.pixelColor(corner * image.devicePixelRatio());
    EXPECT_GT(painted.red(), 200);
    EXPECT_LT(painted.green(), 120);
}

TEST_F(StatusLightTest, AlertBubbleGrowsInAndShrinksAway)
{
    auto window = host(StatusLightStyle::standard());
    m_light->setAlert(3);
    EXPECT_LT(m_light->alertPresence(), 1.0);
    ASSERT_TRUE(test::waitFor([&] { return m_light->alertPresence() == 1.0; }, 3s));
    m_light->setAlert(0);
    // The rectangle follows the count at once, while the presence lags behind it so that the
    // bubble can still be painted as it shrinks.
    EXPECT_TRUE(m_light->alertRect().isEmpty());
    EXPECT_GT(m_light->alertPresence(), 0.0); // still shrinking away
    ASSERT_TRUE(test::waitFor([&] { return m_light->alertPresence() == 0.0; }, 3s));
    // With motion reduced the presence jumps straight to its final value, so no wait is needed.
    ReduceMotion::shared().setSettingValue(true);
    m_light->setAlert(2);
    EXPECT_EQ(m_light->alertPresence(), 1.0);
}

TEST_F(StatusLightTest, TintsFollowTheShownStateAndReadyTintOnlyChangesReady)
{
    auto window = host(StatusLightStyle::quiet());
    const QColor mine(10, 200, 30);
    // Replaces the style's colour for Ready; the other rows must still give the colours of the
    // quiet style.
    m_light->setReadyTint(mine);
    const std::pair<State, QColor> cases[] = {
        {State::Ready, mine},
        {State::Busy, StatusLightStyle::quiet().busyColor},
        {State::Problem, StatusLightStyle::quiet().problemColor},
        {State::Attention, StatusLightStyle::quiet().attentionColor},
    };
    for (const auto &[state, colour] : cases) {
        m_light->setState(state);
        EXPECT_EQ(m_light->shown(), state);
        EXPECT_EQ(m_light->tint(), colour);
        m_light->setState(State::Problem); // ends any hold before the next case
    }
    StatusLightStyle counted = StatusLightStyle::quiet();
    // A separate count colour applies while Busy is shown; under Problem the count goes back to
    // the problem colour.
    counted.busyCountColor = QColor(Qt::blue);
    StatusLight::setStyleBelow(window.get(), counted);
    m_light->setState(State::Busy);
    EXPECT_EQ(m_light->countColor(), QColor(Qt::blue));
    m_light->setState(State::Problem);
    EXPECT_EQ(m_light->countColor(), counted.problemColor);
}

TEST_F(StatusLightTest, ReduceMotionStillsTheRingAndThePulse)
{
    // A five second hold, though nothing here asks to leave Busy except Problem, which ends a hold
    // at once.
    auto window = host(quickHold(5));
    m_light->setState(State::Busy);
    EXPECT_TRUE(m_light->isRingShown());
    EXPECT_TRUE(m_light->isRingTurning());
    // The setting acts on a light that is already running: the ring stays visible as a sign of
    // Busy and merely stops turning.
    ReduceMotion::shared().setSettingValue(true);
    EXPECT_TRUE(m_light->isRingShown());
    EXPECT_FALSE(m_light->isRingTurning());
    m_light->setState(State::Problem);
    EXPECT_FALSE(m_light->isPulsing());
    // The pulse resumes without a new setState(), so the light has to listen for the setting as
    // well as for state changes.
    ReduceMotion::shared().setSettingValue(false);
    EXPECT_TRUE(m_light->isPulsing());
    // The style can stop the pulse on its own, even while the system setting allows motion.
    StatusLight::setStyleBelow(window.get(), StatusLightStyle::standard().withoutMotion());
    EXPECT_FALSE(m_light->isPulsing());
}

TEST(StatusLightMotion, PulseAndRingFollowTheClock)
{
    // The pulse starts at its smallest and faintest and reaches its peak 0.625 s later.
    const StatusLight::Pulse start = StatusLight::problemPulse(0);
    EXPECT_NEAR(start.scale, 0.93, 1e-9);
    EXPECT_NEAR(start.opacity, 0.62, 1e-9);
    const StatusLight::Pulse peak = StatusLight::problemPulse(0.625);
    EXPECT_NEAR(peak.scale, 1.06, 1e-9);
    EXPECT_NEAR(peak.opacity, 1.0, 1e-9);
    // Half a turn in 0.55 s means a full turn takes 1.1 s. At 1.375 s the ring is 0.275 s into its
    // second turn, and 0.275 / 1.1 × 360 = 90, which shows that the angle wraps.
    EXPECT_NEAR(StatusLight::ringDegrees(0.55), 180, 1e-9);
    EXPECT_NEAR(StatusLight::ringDegrees(1.1 + 0.275), 90, 1e-6);
}

TEST(StatusLightStyles, PresetsAndWithoutMotion)
{
    EXPECT_TRUE(StatusLightStyle::standard().busyRing);
    EXPECT_FALSE(StatusLightStyle::quiet().busyRing);
    EXPECT_EQ(StatusLightStyle::greenReady().readyColor, QColor::fromRgbF(57.0 / 255, 1.0, 20.0 / 255));
    // Removing motion must switch off the ring, the throb and the colour fade together while
    // leaving the colours alone.
    const StatusLightStyle still = StatusLightStyle::greenReady().withoutMotion();
    EXPECT_FALSE(still.busyRing || still.problemThrob || still.colorFade);
    EXPECT_EQ(still.readyColor, StatusLightStyle::greenReady().readyColor);
    // Ties two presets together: a change to one that the other does not share makes this fail.
    EXPECT_EQ(StatusLightStyle::standard().withoutMotion(), StatusLightStyle::quiet());
}

TEST_F(StatusLightTest, WithoutShadowNothingShowsBelowTheDisc)
{
    StatusLightStyle flat = StatusLightStyle::quiet();
    flat.shadow = false;
    auto window = host(flat);
    const QImage image = m_light->grab().toImage();
    const QRectF disc = m_light->discRect();
    // Two pixels under the middle of the disc, where a shadow would fall but the disc itself does
    // not reach.
    const QPoint under(int(disc.center().x()), int(disc.bottom() + 2));
    EXPECT_EQ(image.pixelColor(under * image.devicePixelRatio()).alpha(), 0);
    // The same pixel is read again with the shadow on; without this counter-check a badly placed
    // sample point would let the first expectation pass for nothing.
    StatusLight::setStyleBelow(window.get(), StatusLightStyle::quiet());
    const QImage shadowed = m_light->grab().toImage();
    EXPECT_GT(shadowed.pixelColor(under * shadowed.devicePixelRatio()).alpha(), 0);
}
