/*
 * Checks how the camera station window changes between its full, compact and mini size classes,
 * from the pure size rules to a live window. The rule tests feed tables of sizes and frames to
 * CompactStation's static functions and need no window of their own. The window tests build a
 * StationWindowFixture, which registers its window in process-wide state and stored defaults, then
 * drive shrinking, growing and chrome changes and poll with waitFor, because geometry and fades
 * settle over time. Since that state is shared, the fixture resets it when built and again when
 * destroyed, and a test sets the current size class by hand where the next call depends on it.
 */
#include "Common/StationNavigation.h"
#include "CameraStation/CompactStation.h"
#include "Common/StandardDefaults.h"
#include "CameraStation/Window/TitleBarDrag.h"
#include "Common/TrafficLightCloseX.h"

#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/WindowDecorations.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

constexpr auto full = StationSizeClass::full;
constexpr auto compact = StationSizeClass::compact;
constexpr auto mini = StationSizeClass::mini;

// The whole screen, including any area taken by panels, because saved frame text is converted
// against the primary screen's full height.
QRect primary()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// A station window as the application builds it: our own title strip with the
// close X and a tool bar below it.
struct StationWindowFixture {
    QMainWindow window;
    TrafficLightCloseX closeX{QStringLiteral("Quit"), QStringLiteral("Camera Station"), [](QWidget *) {}};
    // Held as a raw pointer because addToolBar makes the window its parent, and the window then
    // deletes it. Its two actions are what the chrome log line reports as "toolbar 2 items".
    QToolBar *tools = new QToolBar(QStringLiteral("tools"));

    // Leaves the window shown, registered and in class full at the given frame. The default frame
    // of 700×560 is above the 480×536 that full needs.
    explicit StationWindowFixture(QRect frame = {40, 30, 700, 560})
    {
        StationNavigation::shared().setStationWindow(&window);
        window.setCentralWidget(new QWidget);
        tools->addAction(QStringLiteral("Settings"));
        tools->addAction(QStringLiteral("Compact"));
        window.addToolBar(Qt::TopToolBarArea, tools);
        window.setGeometry(frame);
        window.show();
        // The title strip that titleStrip() finds comes with the close X, so it is attached before
        // the wait at the end of the constructor.
        closeX.attach(&window);
        CompactStation::setWindow(&window);
        CompactStation::setCurrentSizeClass(full);
        // A full frame left in the defaults by an earlier test would otherwise decide where
        // growToFull puts this window, so tests expecting growth in place would depend on the
        // order of running.
        StandardDefaults::shared().remove(QLatin1String(CompactStation::kLastFullFrameKey));
        // The pointer is tested first because titleStrip() gives null for a window that has no
        // strip. The tests that use strip() dereference it without checking.
        waitFor([&] { return CompactStation::titleStrip(&window) && CompactStation::titleStrip(&window)->isVisible(); });
    }
    // The chrome goes back to full while the window still exists, and then the window is
    // unregistered, so that stationWindow() is null for whatever runs next.
    ~StationWindowFixture()
    {
        CompactStation::applyChrome(full, &window);
        CompactStation::setWindow(nullptr);
        CompactStation::setCurrentSizeClass(full);
    }

    QWidget *strip() const { return CompactStation::titleStrip(&window); }
    // A widget without an opacity effect is painted opaque, so a missing effect counts as 1.0.
    // This lets a test wait for the end of a fade-in whether or not the effect stays installed.
    qreal stripOpacity() const
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(strip()->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
    // Polls for up to 5 seconds because a resize may be animated. The comparison is with
    // geometry(), which leaves out the window manager's frame, and it must match exactly.
    bool settles(QRect frame) { return waitFor([&] { return window.geometry() == frame; }, 5s); }
};

// The window manager's frame around `window` (left, right, top, bottom), as it
// publishes it; empty before it has framed the window or off X11.
std::vector<quint32> frameExtents(const QWidget &window)
{
    // The interface is null when Qt runs on another platform, which ends in the empty result
    // below.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const char *name = "_NET_FRAME_EXTENTS";
    // xcb hands replies over as malloc'ed memory that the caller must release, hence the
    // unique_ptr with std::free. The 0 passed to xcb_intern_atom creates the atom if no client has
    // named it yet, so its absence is not an error.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    if (!atom)
        return {};
    // Asks for four 32-bit values from offset 0, one for each side of the window.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    // A property that is not set still gives a reply, but with format 0 and no values, so a
    // non-null reply alone does not prove that extents exist.
    if (!reply || reply->format != 32 || reply->value_len != 4)
        return {};
    // The values are copied into the vector here because the reply that holds them is freed on
    // return.
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return {values, values + 4};
}

// Index 2 is the top side, where the title bar adds height. Unknown extents give false.
bool framed(const QWidget &window)
{
    const auto extents = frameExtents(window);
    return extents.size() == 4 && extents[2] > 0;
}

// Needs four published zeros. Empty extents also give false, so a window the manager has not
// handled yet counts as neither framed nor frameless.
bool frameless(const QWidget &window)
{
    const auto extents = frameExtents(window);
    return extents.size() == 4 && extents == std::vector<quint32>{0, 0, 0, 0};
}

} // namespace

TEST(StationSizeClass, RawValuesAreItsIdentity)
{
    for (const StationSizeClass sizeClass : allStationSizeClasses())
        EXPECT_EQ(stationSizeClassFromRaw(rawValue(sizeClass)), sizeClass);
    EXPECT_EQ(rawValue(compact), QStringLiteral("compact"));
    // The lookup is case-sensitive: "compact" is a raw value, but "Full" yields no class.
    EXPECT_FALSE(stationSizeClassFromRaw(QStringLiteral("Full")).has_value());
    EXPECT_NE(qHash(full), qHash(mini));
}

TEST(CompactStation, SizeClassFollowsTheSizeWithHysteresis)
{
    struct Case {
        QSizeF size;
        StationSizeClass current;
        StationSizeClass expected;
    };
    // Most rows sit on a boundary or one unit beside it. The limits for going up are 20 higher
    // than those for going down, so a window dragged around a limit does not flicker between
    // classes: 470×530 stays full when it was full and compact when it was compact. Full needs
    // both width and height, so 480×535 is still compact. The rows for 420×72 and 360×203 are the
    // sizes the shrink calls use, and must land in mini and compact.
    const Case cases[] = {
        // Full stays full down to 460 × 516; a smaller class needs 480 × 536.
        {{470, 530}, full, full},
        {{470, 530}, compact, compact},
        {{460, 516}, full, full},
        {{459, 516}, full, compact},
        {{460, 515}, full, compact},
        {{480, 536}, compact, full},
        {{479, 536}, compact, compact},
        {{480, 536}, mini, full},
        {{480, 535}, mini, compact},
        // Mini by width: below 250, or below 270 once mini; width wins over height.
        {{260, 200}, mini, mini},
        {{260, 200}, compact, compact},
        {{249, 900}, full, mini},
        {{269, 900}, mini, mini},
        {{270, 900}, mini, compact},
        // The height boundary: 104 from full or compact, 124 from mini.
        {{300, 104}, full, compact},
        {{300, 103}, full, mini},
        {{300, 104}, compact, compact},
        {{300, 103}, compact, mini},
        {{300, 124}, mini, compact},
        {{300, 123}, mini, mini},
        {{420, 72}, compact, mini},
        {{360, 203}, full, compact},
        // A size without area is full.
        {{0, 300}, mini, full},
        {{300, 0}, compact, full},
        {{-5, -5}, mini, full},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "×" << c.size.height() << " from "
                                        << rawValue(c.current).toStdString());
        EXPECT_EQ(CompactStation::sizeClass(c.size, c.current), c.expected);
    }
}

TEST(CompactStation, MiniStripStacksOnlyWhenNarrowAndCloserToTheStackedShape)
{
    constexpr qreal wide = 16.0 / 9.0;
    struct Case {
        QSizeF size;
        qreal aspect;
        bool stacked;
        bool expected;
    };
    // With an aspect of 16/9 the limit is 60 × 1.78 + 103 = 209.67, rounded to 210, so a width of
    // 209 is stacked whatever its height while 210×60 is not. An aspect of 0 is raised to 0.1,
    // which puts the limit at 109, and a width of 240 is then well clear of it.
    const Case cases[] = {
        {{420, 72}, wide, false, false},  // the mini strip itself: side by side
        {{420, 72}, wide, true, false},
        {{250, 400}, wide, false, false}, // stacking is considered only below 250 …
        {{260, 400}, wide, true, true},   // … or below 270 once stacked
        {{270, 400}, wide, true, false},
        {{200, 300}, wide, false, true},  // narrower than round(60 × a + 103) = 210: always stacked
        {{209, 60}, wide, false, true},
        {{210, 60}, wide, false, false},
        {{240, 130}, wide, false, false}, // the side-by-side shape is clearly closer
        {{240, 130}, wide, true, false},
        {{240, 160}, wide, false, true},  // the stacked shape is clearly closer
        {{240, 160}, wide, true, true},
        {{240, 145}, wide, false, false}, // in between, each keeps its arrangement
        {{240, 145}, wide, true, true},
        {{240, 145}, 0.0, false, false},  // a tiny aspect counts as 0.1
        {{0, 145}, wide, true, true},     // no area: unchanged
        {{240, -1}, wide, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "×" << c.size.height() << " aspect " << c.aspect
                                        << " stacked " << c.stacked);
        EXPECT_EQ(CompactStation::miniStacked(c.size, c.aspect, c.stacked), c.expected);
    }
}

TEST(CompactStation, GrowingUsesTheSavedFrameOrGrowsInPlaceWithinTheVisibleArea)
{
    // The visible area starts 30 below the top of its screen and ends at x 1280 and y 800. The
    // second screen begins where it ends on the right.
    const QRect visible(0, 30, 1280, 770);
    const QList<QRect> screens{visible, {1280, 0, 1920, 1080}};
    struct Case {
        const char *name;
        QRect frame;
        std::optional<QRect> saved;
        QRect expected;
    };
    // A saved frame counts if it is at least 480×536 and lies on a known screen; otherwise the
    // window grows to that minimum from its own corner. The result is then moved inside the
    // visible area: a saved x of 1500 becomes 1280 − 700 = 580, and a y of 500 becomes 800 − 536 =
    // 264. A frame too big for the area is cut down to it, as 2000×1000 becomes 1280×770.
    const Case cases[] = {
        {"saved frame", {100, 100, 360, 203}, QRect(200, 60, 700, 600), {200, 60, 700, 600}},
        {"saved frame on the second screen", {100, 100, 360, 203}, QRect(1500, 60, 700, 600), {580, 60, 700, 600}},
        {"no saved frame: grows from the top-left corner", {100, 100, 360, 203}, std::nullopt, {100, 100, 480, 536}},
        {"a wider window keeps its width", {100, 100, 600, 72}, std::nullopt, {100, 100, 600, 536}},
        {"saved frame too small", {100, 100, 360, 203}, QRect(200, 60, 479, 600), {100, 100, 480, 536}},
        {"saved frame on a disconnected screen", {100, 100, 360, 203}, QRect(-3000, 60, 700, 600),
         {100, 100, 480, 536}},
        {"moved up to fit", {100, 500, 420, 72}, std::nullopt, {100, 264, 480, 536}},
        {"never above the visible area", {900, 0, 360, 203}, std::nullopt, {800, 30, 480, 536}},
        {"larger than the visible area", {0, 0, 360, 203}, QRect(0, 0, 2000, 1000), {0, 30, 1280, 770}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompactStation::grownFrame(c.frame, c.saved, screens, visible), c.expected);
    }
    // Shrinking keeps the top-left corner and replaces the size.
    EXPECT_EQ(CompactStation::shrunkFrame({40, 50, 700, 600}, CompactStation::kMiniSize), QRect(40, 50, 420, 72));
}

TEST(CompactStation, CompactThenMiniThenFullReturnsToTheFrameSavedWhenLeavingFull)
{
    LogCapture log;
    const QRect fullFrame(40, 30, 700, 560);
    StationWindowFixture station(fullFrame);

    CompactStation::shrinkToCompact(&station.window);
    ASSERT_TRUE(station.settles({40, 30, 360, 203}));
    const QString saved = StandardDefaults::shared().stringValue(QLatin1String(CompactStation::kLastFullFrameKey));
    // The frame is stored as text relative to the primary screen, and must be the one from before
    // the shrink, not the 360×203 the window has now.
    EXPECT_EQ(saved, SavedFrameText::fromScreenFrame(fullFrame, primary()));
    CompactStation::setCurrentSizeClass(compact);

    CompactStation::shrinkToMini(&station.window);
    ASSERT_TRUE(station.settles({40, 30, 420, 72}));
    // Not replaced by the compact frame.
    EXPECT_EQ(StandardDefaults::shared().stringValue(QLatin1String(CompactStation::kLastFullFrameKey)), saved);
    // From here the window counts as mini, and growing must still reach the frame saved two steps
    // earlier.
    CompactStation::setCurrentSizeClass(mini);

    EXPECT_TRUE(CompactStation::growToFull(QStringLiteral("test")));
    ASSERT_TRUE(station.settles(fullFrame));
    // The whole list is compared, so an extra message in the camera category, or a different
    // order, fails the test.
    EXPECT_EQ(log.messages(QStringLiteral("camera")),
              (QStringList{QStringLiteral("Compact station: window shrunk to 360×203"),
                           QStringLiteral("Compact station: window to the mini strip 420×72"),
                           QStringLiteral("Compact station: window back to full size 700×560 (test)")}));
}

TEST(CompactStation, AFullFrameSavedByTheOriginalIsWhereTheWindowGrowsTo)
{
    StationWindowFixture station({30, 40, 360, 203});
    CompactStation::setCurrentSizeClass(compact);
    // Bottom-left origin: the top edge is 20 + 536 above the primary screen's bottom.
    StandardDefaults::shared().set(QLatin1String(CompactStation::kLastFullFrameKey),
                                   QStringLiteral("{{100, 20}, {480, 536}}"));
    // QRect::bottom() is one less than y plus height, hence the + 1. On a primary screen 1080 high
    // starting at y 0, the top edge is 1080 − 556 = 524.
    const QRect expected(primary().x() + 100, primary().bottom() + 1 - 556, 480, 536);
    // Immediate skips the animation, so the geometry can be compared on the next line without
    // waiting.
    ASSERT_TRUE(CompactStation::growToFull(QStringLiteral("imported"), CompactStation::Animation::Immediate));
    EXPECT_EQ(station.window.geometry(), expected);
}

TEST(CompactStation, GrowingLeavesALargeOrMissingWindowAlone)
{
    LogCapture log;
    {
        // 480×536 is the smallest size that counts as full, so growing has nothing to do and
        // returns false. The inner scope destroys the fixture, which clears the station window for
        // the checks that follow.
        StationWindowFixture station({40, 50, 480, 536});
        EXPECT_FALSE(CompactStation::growToFull(QStringLiteral("menu")));
        EXPECT_EQ(station.window.geometry(), QRect(40, 50, 480, 536));
    }
    // Without a station window, leaving runs its continuation at once.
    EXPECT_EQ(CompactStation::stationWindow(), nullptr);
    EXPECT_FALSE(CompactStation::growToFull(QStringLiteral("menu")));
    bool ran = false;
    CompactStation::growToFullBeforeLeaving(QStringLiteral("mode picker"), [&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }, 5s));
    // Declining to grow leaves no "Compact station" line in the log, in either case.
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).filter(QStringLiteral("Compact station")).isEmpty());
}

TEST(CompactStation, LeavingTheCameraStationGrowsTheWindowFirst)
{
    LogCapture log;
    StationWindowFixture station({40, 50, 420, 72});
    CompactStation::setCurrentSizeClass(mini);
    // A default QRect is invalid, so it doubles as the sign that the continuation has not run yet.
    QRect frameWhenRun;
    // The geometry is taken inside the continuation, which proves that growth had finished by then
    // rather than some time later. With no saved frame, 420×72 grows in place to 480×536.
    CompactStation::growToFullBeforeLeaving(QStringLiteral("Sales Station"), [&] { frameWhenRun = station.window.geometry(); });
    ASSERT_TRUE(waitFor([&] { return frameWhenRun.isValid(); }, 5s));
    EXPECT_EQ(frameWhenRun, QRect(40, 50, 480, 536));
    EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                    .contains(QStringLiteral("Station grown to full before leaving Camera Station (→ Sales Station)")));
}

TEST(CompactStation, ChromeFollowsTheClassWithoutRecreatingTheWindow)
{
    LogCapture log;
    StationWindowFixture station;
    // Qt hides a window when setWindowFlags is called and may give it a new native handle. The
    // same id and a visible window at the end show that the decoration was changed another way.
    const WId native = station.window.winId();

    CompactStation::applyChrome(compact, &station.window);
    EXPECT_TRUE(CompactStation::isCompactWindow(&station.window));
    EXPECT_FALSE(WindowDecorations::isDecorated(&station.window));
    EXPECT_TRUE(station.tools->isHidden());
    EXPECT_FALSE(TitleBarDrag::isInDragStrip(&station.window, {200, 10}));
    // The strip is hidden when its fade-out ends, not when applyChrome returns. This wait also
    // decides the log text: the compact line, written before the fade ended, says "bar shown", and
    // the mini line after it says "bar hidden".
    ASSERT_TRUE(waitFor([&] { return station.strip()->isHidden(); }, 5s));

    CompactStation::applyChrome(mini, &station.window); // keeps the look saved at the first compact chrome
    CompactStation::applyChrome(full, &station.window);
    EXPECT_FALSE(CompactStation::isCompactWindow(&station.window));
    EXPECT_TRUE(WindowDecorations::isDecorated(&station.window));
    EXPECT_FALSE(station.tools->isHidden());
    EXPECT_FALSE(station.strip()->isHidden());
    EXPECT_TRUE(waitFor([&] { return station.stripOpacity() == 1.0; }, 5s));
    EXPECT_EQ(station.window.winId(), native);
    EXPECT_TRUE(station.window.isVisible());

    const QStringList lines = log.messages(QStringLiteral("camera"));
    ASSERT_EQ(lines.size(), 3);
    // Read after the return to full, yet expected in the compact and mini lines too, so the window
    // flags must be the same throughout.
    const QString mask = QString::number(quint32(station.window.windowFlags().toInt()));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Station chrome: borderless, toolbar 2 items (hidden), bar shown, mask ") +
                                    mask + QStringLiteral(" (compact) — opaque true bgAlpha 1.00 ignoresMouse false level 0")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(", bar hidden, mask ") + mask + QStringLiteral(" (mini)"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Station chrome: titled, toolbar 2 items, bar shown, mask ")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" (full) — opaque true bgAlpha 1.00 ignoresMouse false level 0 movableByBg false canKey true canMain true")))
        << lines[2].toStdString();
}

TEST(CompactStation, TheMiniShapeIsNotClippedByTheMenuBar)
{
    StationWindowFixture station;
    QMenuBar *menu = station.window.menuBar();
    menu->addMenu(QStringLiteral("File"));
    menu->show();
    // Records that the user wants the menu bar, separately from whether it is showing now, since
    // the small classes hide it anyway.
    station.window.setProperty(CompactStation::kMenuBarWantedProperty, true);

    CompactStation::applyChrome(mini, &station.window);
    station.window.resize(CompactStation::kMiniSize);
    EXPECT_TRUE(menu->isHidden());
    ASSERT_TRUE(waitFor([&] { return station.window.size() == CompactStation::kMiniSize; }, 5s));
    // The central widget gets its new height when the layout runs, so it is polled separately from
    // the window's size. Any height kept for the menu bar or tool bar would leave it below 72.
    ASSERT_TRUE(waitFor([&] { return station.window.centralWidget()->height() == CompactStation::kMiniSize.height(); }, 5s))
        << "the mini content has the whole height, as without a menu bar";

    // The setting turned off meanwhile: back at full size the menu bar stays hidden; on again, it shows.
    station.window.setProperty(CompactStation::kMenuBarWantedProperty, false);
    CompactStation::applyChrome(full, &station.window);
    EXPECT_TRUE(menu->isHidden());
    // The wish is changed while the bar is hidden, and takes effect when full chrome is applied
    // next.
    CompactStation::applyChrome(compact, &station.window);
    station.window.setProperty(CompactStation::kMenuBarWantedProperty, true);
    CompactStation::applyChrome(full, &station.window);
    EXPECT_FALSE(menu->isHidden());
}

TEST(CompactStation, ReturningToFullDuringTheFadeLeavesTheTitleStripVisible)
{
    StationWindowFixture station;
    CompactStation::applyChrome(compact, &station.window);
    // Follows with no wait in between, so the event loop has had no chance to finish the fade-out.
    CompactStation::applyChrome(full, &station.window);
    // Well past the 0.2 s fade-out that was replaced.
    EXPECT_TRUE(waitFor([&] { return station.stripOpacity() == 1.0; }, 5s));
    // Waits out the full 400 ms for something that must not happen: a leftover end of the fade-out
    // would hide the strip although its opacity is back at 1.
    EXPECT_FALSE(waitFor([&] { return station.strip()->isHidden(); }, 400ms));
}

TEST(CompactStation, AWindowWithoutTitleStripReportsAnUnknownBar)
{
    QWidget window;
    EXPECT_EQ(CompactStation::titleStrip(&window), nullptr);
    // The question mark keeps a missing title strip apart from a hidden one, and a plain QWidget
    // has no tool bar to count either.
    EXPECT_TRUE(CompactStation::chromeDescription(&window, QStringLiteral("full")).contains(QStringLiteral(", no toolbar, bar ?, mask ")));
}

// Run by the "QuilVideoAppOnX11" test under Xvfb with openbox (run-on-x11.sh).
TEST(CompactStationOnX11, TheWindowManagersFrameGoesAndComesBackOnTheSameWindow)
{
    // Other platforms have no frame extents to read, so the waits below would just run into their
    // timeouts.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    StationWindowFixture station;
    // Starting from a published frame makes the later zeros mean that the frame was removed, not
    // that it had yet to appear.
    ASSERT_TRUE(waitFor([&] { return framed(station.window); }, 10s));
    const WId native = station.window.winId();

    CompactStation::applyChrome(compact, &station.window);
    // The window manager is a separate process that reacts in its own time, so both changes of
    // frame are polled, for up to 10 seconds.
    ASSERT_TRUE(waitFor([&] { return frameless(station.window); }, 10s));
    EXPECT_TRUE(station.window.isVisible());

    CompactStation::applyChrome(full, &station.window);
    ASSERT_TRUE(waitFor([&] { return framed(station.window); }, 10s));
    EXPECT_EQ(station.window.winId(), native);
    EXPECT_TRUE(station.window.isVisible());
}
