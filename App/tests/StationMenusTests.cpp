/*
 * Checks the station's menu first as plain data, then in a real QMenu, and last the shortcut that
 * brings a compact station window back to full size. StationMenus::stationMenu turns a State into
 * a list of entries, and fill puts such a list into a menu together with the callback that
 * receives the chosen item. The window test works on the process-wide defaults and size class, so
 * it sets the startup mode before it builds the window and removes it at the end.
 */
#include "StationSettle.h"

#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Window/StationMenus.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Shell/AppModeRouter.h"
#include "Shell/StationWindow.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// The menu's titles, dividers as "—", disabled items in brackets.
QStringList titles(const QList<StationMenus::Entry> &entries)
{
    // Writing the dividers and the enabled flag into the text lets one list comparison check
    // order, wording and state together: a disabled start reads "[Start Recording]".
    QStringList out;
    for (const StationMenus::Entry &entry : entries) {
        if (entry.item == StationMenus::Item::divider)
            out.append(QStringLiteral("—"));
        else
            out.append(entry.enabled ? entry.title : QStringLiteral("[") + entry.title + QStringLiteral("]"));
    }
    return out;
}

struct MenuCase {
    const char *name;
    StationMenus::State state;
    QStringList expected;
};

} // namespace

TEST(StationMenus, ItemsFollowTheSizeClassAndTheTake)
{
    using S = StationSizeClass;
    // The second flag enables a start, but a running take can be stopped without it, as the fourth
    // row shows. In mini the fourth flag picks the Top/Bottom or the Left/Right wording, and the
    // next two flags choose the side on offer: true, true, false gives "Picture on Top", and
    // false, true, false gives "Picture on Right".
    const MenuCase cases[] = {
        {"full, camera running", {false, true, S::full, false, false, false, true},
         {"Start Recording", "—", "Hide Video Status", "—", "Settings…"}},
        {"full, camera not yet running", {false, false, S::full, false, false, false, false},
         {"[Start Recording]", "—", "Show Video Status", "—", "Settings…"}},
        {"compact, recording", {true, true, S::compact, false, false, false, true},
         {"Stop Recording", "Cancel Take", "—", "Full", "Mini", "Hide Video Status", "—", "Settings…"}},
        {"recording while the session stopped", {true, false, S::full, false, false, false, true},
         {"Stop Recording", "Cancel Take", "—", "Hide Video Status", "—", "Settings…"}},
        {"mini, stacked, picture at the bottom", {false, true, S::mini, true, true, false, true},
         {"Start Recording", "—", "Picture on Top", "—", "Full", "Compact", "Hide Video Status", "—", "Settings…"}},
        {"mini, stacked, picture on top", {false, true, S::mini, true, false, true, true},
         {"Start Recording", "—", "Picture on Bottom", "—", "Full", "Compact", "Hide Video Status", "—", "Settings…"}},
        {"mini, side by side, picture on the left", {false, true, S::mini, false, true, false, true},
         {"Start Recording", "—", "Picture on Right", "—", "Full", "Compact", "Hide Video Status", "—", "Settings…"}},
        {"mini, side by side, picture on the right", {false, true, S::mini, false, false, true, false},
         {"Start Recording", "—", "Picture on Left", "—", "Full", "Compact", "Show Video Status", "—", "Settings…"}},
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(StationMenus::stationMenu(c.state)), c.expected);
    }
}

TEST(StationMenus, ChoosingAnItemRunsIt)
{
    QMenu menu;
    StationMenus::State state;
    state.isRecording = true;
    std::vector<StationMenus::Item> ran;
    StationMenus::fill(&menu, StationMenus::stationMenu(state), [&](StationMenus::Item item) { ran.push_back(item); });
    // The recording menu at full size has two take items, a divider, the Video Status item, a
    // divider and Settings. Dividers are actions of a QMenu too, so Settings sits at index 5, and
    // the ASSERT keeps at(5) in range.
    ASSERT_EQ(menu.actions().size(), 6);
    menu.actions().at(0)->trigger();
    menu.actions().at(1)->trigger();
    menu.actions().at(5)->trigger();
    EXPECT_EQ(ran, (std::vector{StationMenus::Item::toggleRecording, StationMenus::Item::cancelTake, StationMenus::Item::settings}));
}

TEST(StationMenus, WindowFullGrowsACompactStationWindowWithCtrlShiftC)
{
    UserDefaults &defaults = StandardDefaults::shared();
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    StationSettle settle;
    StationWindow station(defaults);
    station.show();
    // The work queue has to be taken now, while the view and its model exist: settle waits on it
    // after the window is gone.
    if (auto *root = qobject_cast<CameraStationRootView *>(station.router()->stationView()))
        settle.watch(root->model());
    ASSERT_TRUE(waitFor([] { return StationNavigation::shared().cameraStationShown(); }));
    QAction *full = StationMenus::makeFullCommand(&station);
    station.addAction(full);
    EXPECT_EQ(full->text(), QStringLiteral("Full"));
    EXPECT_EQ(full->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));

    // Starts narrower than the full minimum with the class set to compact, so that the two waits
    // after the key press have a change to see.
    station.resize(300, 200);
    CompactStation::setCurrentSizeClass(StationSizeClass::compact);
    station.activateWindow();
    // Qt matches a window shortcut against the active window, so the key must not be sent before
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&station));
    QTest::keyClick(&station, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return station.width() >= CompactStation::kFullMinimumSize.width(); }));
    ASSERT_TRUE(waitFor([] { return CompactStation::currentSizeClass() == StationSizeClass::full; }));

    // At full size it has nothing to do.
    const QSize size = station.size();
    full->trigger();
    EXPECT_EQ(station.size(), size);
    // The defaults outlive this test, and a startup mode left in them would reach the tests that
    // run later in the process.
    defaults.remove(QStringLiteral("prefStartupMode"));
}
