/*
 * Tests a tab strip that keeps two values: the displayed one, which moves at once, and the
 * selection, which is written when the highlight has finished sliding. A click or a call to choose
 * starts a slide and ends in one signal, whereas a value set by the owner moves the highlight
 * without a signal. The fixture turns reduced motion off so that slides really happen, and a
 * signal spy counts the writes. The later tests cover sizes, painted colours and tabs built from
 * an enumeration.
 */
#include <QuilUIKit/PillTabs.h>
#include <QuilUIKit/StatusLight.h>

#include <QuilPlatform/ReduceMotion.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAbstractButton>
#include <QImage>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// The titles differ in length, so the tabs differ in width and a highlight left at the wrong tab
// does not match by chance.
QList<PillTab> threeTabs()
{
    return {{QStringLiteral("waiting"), QStringLiteral("Waiting"), {}, std::nullopt},
            {QStringLiteral("done"), QStringLiteral("Done"), {}, std::nullopt},
            {QStringLiteral("failed"), QStringLiteral("Failed 12"), {}, std::nullopt}};
}

// Reduced motion is held in a process-wide object. It is set to a fixed value before a test, so
// the desktop's own setting has no say, and cleared afterwards.
class PillTabsTest : public testing::Test {
protected:
    void SetUp() override { ReduceMotion::shared().setSettingValue(false); }
    void TearDown() override { ReduceMotion::shared().setSettingValue(std::nullopt); }

    // Gives the strip its ideal size and shows it, so that the buttons have real geometry to click
    // on and compare with. The caller owns the widget.
    std::unique_ptr<PillTabs> shown(const QVariant &selection, PillTabs::Style style = PillTabs::Style::Accent)
    {
        auto tabs = std::make_unique<PillTabs>(selection, threeTabs(), PillTabs::Size::Regular, style);
        tabs->resize(tabs->sizeHint());
        tabs->show();
        return tabs;
    }
};

} // namespace

// Between the click and the end of the slide the two values disagree: displayedValue is already
// "done" while the checked button is still the first.
TEST_F(PillTabsTest, AClickSlidesFirstAndWritesTheValueWhenTheSlideEnds)
{
    auto tabs = shown(QStringLiteral("waiting"));
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    QTest::mouseClick(tabs->button(1), Qt::LeftButton);
    EXPECT_EQ(tabs->displayedValue(), QVariant(QStringLiteral("done")));
    EXPECT_TRUE(tabs->isSliding());
    EXPECT_EQ(written.count(), 0);
    // Labels follow the displayed value at once; the accessible selection waits for the commit.
    EXPECT_TRUE(tabs->button(0)->isChecked());
    ASSERT_TRUE(test::waitFor([&] { return written.count() == 1; }, 3s));
    EXPECT_EQ(written.at(0).at(0), QVariant(QStringLiteral("done")));
    EXPECT_EQ(tabs->selection(), QVariant(QStringLiteral("done")));
    EXPECT_TRUE(tabs->button(1)->isChecked());
    // Once the slide is over, the highlight must lie exactly on the button, with no remainder from
    // the animation.
    EXPECT_EQ(tabs->highlightRect(), QRectF(tabs->button(1)->geometry()));
}

// The second choice arrives while the first slide is running and replaces it. One signal is
// expected, carrying "failed"; "done" is not written.
TEST_F(PillTabsTest, TwoQuickChoicesWriteOnlyTheLast)
{
    auto tabs = shown(QStringLiteral("waiting"));
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    tabs->choose(QStringLiteral("done"));
    tabs->choose(QStringLiteral("failed"));
    ASSERT_TRUE(test::waitFor([&] { return !tabs->isSliding(); }, 3s));
    // The first slide was stopped short, so it never completes: nothing of it is pending.
    QCoreApplication::processEvents();
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0), QVariant(QStringLiteral("failed")));
}

// Choosing the shown value starts no slide, so there is no end of a slide to write it either.
TEST_F(PillTabsTest, ChoosingTheHighlightedTabDoesNothing)
{
    auto tabs = shown(QStringLiteral("done"));
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    tabs->choose(QStringLiteral("done"));
    EXPECT_FALSE(tabs->isSliding());
    EXPECT_EQ(written.count(), 0);
}

TEST_F(PillTabsTest, WithReduceMotionTheHighlightJumpsAndTheValueIsWrittenAtOnce)
{
    // Set before the strip is built and overriding the fixture's value. The signal is then
    // expected within the call to choose, so nothing is waited for.
    ReduceMotion::shared().setSettingValue(true);
    auto tabs = shown(QStringLiteral("waiting"));
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    tabs->choose(QStringLiteral("failed"));
    EXPECT_FALSE(tabs->isSliding());
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(tabs->highlightRect(), QRectF(tabs->button(2)->geometry()));
}

// The owner already holds this value. Reporting it back would make a loop of owner and strip, so
// the slide ends without a signal.
TEST_F(PillTabsTest, TheOwnersValueMovesTheHighlightWithoutWritingBack)
{
    auto tabs = shown(QStringLiteral("waiting"));
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    tabs->setSelection(QStringLiteral("failed"));
    EXPECT_EQ(tabs->displayedValue(), QVariant(QStringLiteral("failed")));
    EXPECT_TRUE(tabs->isSliding());
    ASSERT_TRUE(test::waitFor([&] { return !tabs->isSliding(); }, 3s));
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(tabs->highlightRect(), QRectF(tabs->button(2)->geometry()));
}

// An unknown value gives an empty highlight rectangle, so the first choice has no tab to start
// from and must still be written.
TEST_F(PillTabsTest, AValueOfNoTabHighlightsNothingAndChoosingStillWorks)
{
    auto tabs = shown(QStringLiteral("elsewhere"));
    EXPECT_TRUE(tabs->highlightRect().isEmpty());
    QSignalSpy written(tabs.get(), &PillTabs::selectionChanged);
    tabs->choose(QStringLiteral("done"));
    ASSERT_TRUE(test::waitFor([&] { return written.count() == 1; }, 3s));
    EXPECT_EQ(tabs->highlightRect(), QRectF(tabs->button(1)->geometry()));
}

TEST_F(PillTabsTest, AnEmptyListDrawsOnlyTheTrack)
{
    PillTabs tabs(QStringLiteral("x"), {}, PillTabs::Size::Small, PillTabs::Style::Accent);
    tabs.resize(tabs.sizeHint());
    tabs.show();
    EXPECT_TRUE(tabs.highlightRect().isEmpty());
    // With no tabs the width is the inset alone: 2 on the left and 2 on the right.
    EXPECT_EQ(tabs.sizeHint().width(), 4); // the track's inset on both sides
}

// The busy flag has three states. False and true take the same width, so a tab does not jump when
// work starts or ends; without a flag no room is kept.
TEST_F(PillTabsTest, BusyFlagKeepsRoomForTheIndicator)
{
    const auto widthOf = [](std::optional<bool> busy) {
        PillTabs tabs(1, {{1, QStringLiteral("Uploads"), {}, busy}}, PillTabs::Size::Medium, PillTabs::Style::Neutral);
        return tabs.button(0)->sizeHint().width();
    };
    EXPECT_EQ(widthOf(false), widthOf(true));
    const PillTabs::Metrics m = PillTabs::metrics(PillTabs::Size::Medium);
    // The difference is exactly the indicator and the gap next to it.
    EXPECT_EQ(widthOf(std::nullopt), widthOf(true) - int(m.indicatorSize + m.indicatorSpacing));
}

TEST_F(PillTabsTest, HighlightIsPaintedBehindTheChosenTab)
{
    auto tabs = shown(QStringLiteral("done"));
    QPalette palette = tabs->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 90, 255));
    tabs->setPalette(palette);
    const QImage image = tabs->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // A point inside the chosen tab's capsule, away from its text, is the accent colour.
    const QRect chosen = tabs->button(1)->geometry();
    // Two points below the top edge is above the text, and the middle of the width is clear of the
    // rounded ends. The ratio turns the logical point into a pixel of the grabbed image.
    const QColor inside = image.pixelColor(QPoint(chosen.center().x(), chosen.top() + 2) * ratio);
    EXPECT_EQ(inside, QColor(0, 90, 255));
    const QRect other = tabs->button(0)->geometry();
    EXPECT_NE(image.pixelColor(QPoint(other.center().x(), other.top() + 2) * ratio), QColor(0, 90, 255));
}

TEST_F(PillTabsTest, RaisedHighlightFollowsTheColourScheme)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        auto tabs = shown(QStringLiteral("done"), PillTabs::Style::Raised);
        QPalette palette = tabs->palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        tabs->setPalette(palette);
        // The dark highlight is translucent, so it needs a known window colour behind it for its
        // lightness to mean anything.
        QWidget backdrop;
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        tabs->setParent(&backdrop);
        // Changing the parent hides a widget, so it has to be shown again.
        tabs->show();
        backdrop.resize(tabs->size());
        backdrop.show();
        const QImage image = backdrop.grab().toImage();
        const QRect chosen = tabs->button(1)->geometry();
        const QColor inside = image.pixelColor(QPoint(chosen.center().x(), chosen.top() + 2) * image.devicePixelRatio());
        if (dark) {
            // Over a plain 30 the result would be 30 × 0.8 + 255 × 0.2 = 75; the wide limits leave
            // room for the track in between.
            EXPECT_LT(inside.lightness(), 120); // white at 0.2 over a dark track
            EXPECT_GT(inside.lightness(), 40);
        } else {
            EXPECT_EQ(inside, QColor(Qt::white));
        }
        // Taken out again before the backdrop goes: a QWidget deletes its children, and the
        // unique_ptr would then delete the strip a second time.
        tabs->setParent(nullptr);
    }
}

// The caller supplies the titles, and the enumeration's cases become the values in order. The case
// with number 3 gets the title 3 × 10 = 30, and the busy flag and image are left unset.
TEST_F(PillTabsTest, TabsForEveryCaseOfAnEnumeration)
{
    const QList<PillTab> tabs = PillTabs::tabsForCases<StatusLight::State>(
        [](StatusLight::State state) { return QString::number(int(state) * 10); });
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[0].value, QVariant::fromValue(StatusLight::State::Ready));
    EXPECT_EQ(tabs[3].title, QStringLiteral("30"));
    EXPECT_FALSE(tabs[2].busy.has_value());
    EXPECT_TRUE(tabs[1].systemImage.isEmpty());
}
