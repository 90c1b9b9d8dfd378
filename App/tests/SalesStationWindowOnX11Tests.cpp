// The Sales Station window under a real window manager: what the offscreen
// platform cannot show of minimising and restoring it.
#include "SalesFixture.h"

#include "Common/StationNavigation.h"
#include "SalesStation/SalesSheets.h"
#include "SalesStation/SalesStationRootView.h"
#include "SalesStation/SearchSheet.h"

#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// The tests run with whatever Qt platform plugin the process was started with. "xcb" is the plugin
// that talks to an X server; under any other name, such as "offscreen", minimising does not go
// through a window manager.
bool isX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

} // namespace

// The window manager iconifies the window and maps it again: the station runs
// on meanwhile, buys what a companion asks for, and opens or closes nothing
// when the window comes back.
TEST(SalesStationWindowOnX11, MinimisedTheStationSellsOnAndRestoredItReopensNothing)
{
    if (!isX11())
        GTEST_SKIP() << "needs an X server with a window manager";
    SalesFixture f;
    f.model.reset(); // the root view makes its own
    f.set("prefRunSalesWindowInKioskMode", false);
    f.set("prefSalesLoopMoveInPlayBack", false);
    f.set("prefDoAllowMovieToBeEdited", false);
    f.set("prefDoBurnUSBFlash", true);
    const QString movie = f.makeMovie(QStringLiteral("X1_m001.mp4"));
    BusPeer companion;

    // Declared after the fixture and so destroyed before it: the root view, which the window owns
    // once it is the central widget, goes while what f.setup() gave it is still there.
    QMainWindow window;
    auto *root = new SalesStationRootView(f.setup());
    window.setCentralWidget(root);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s));
    SalesStationModel &model = root->model();
    // The sheet is closed before minimising, so that one found after the restore can only have
    // been opened by the restore.
    model.setShowSearchSheet(false);
    ASSERT_EQ(root->sheets().searchSheet(), nullptr);
    QWidget settings;
    settings.resize(300, 200);
    StationNavigation::shared().setSettingsWindow(&settings);
    settings.show();
    ASSERT_TRUE(waitFor([&] { return settings.windowHandle() && settings.windowHandle()->isExposed(); }, 60s));

    window.showMinimized();
    // The minimised state alone is not enough, as Qt can report it before the window manager has
    // acted; the loss of exposure shows that the window is really off the screen.
    ASSERT_TRUE(waitFor([&] { return window.isMinimized() && !window.windowHandle()->isExposed(); }, 60s));
    EXPECT_TRUE(StationNavigation::shared().salesStationShown());
    EXPECT_NE(model.keyMonitor(), nullptr);

    companion.post(QStringLiteral("quilXNotification"), QString(),
                   {{QStringLiteral("action"), QStringLiteral("burnVideo")}, {QStringLiteral("movieFile"), movie}});
    // The start is waited for before the end. An idle model is not processing either, so the
    // second wait alone would pass at once, before the request had arrived.
    ASSERT_TRUE(waitFor([&] { return model.isProcessing(); }, 60s)) << "the bus went with the window";
    ASSERT_TRUE(waitFor([&] { return !model.isProcessing(); }, 90s));
    EXPECT_TRUE(QFileInfo::exists(f.burn + u'/' + f.day + QStringLiteral("/sold_X1_m001.mp4")))
        << model.statusText().toStdString();

    window.showNormal();
    ASSERT_TRUE(waitFor([&] { return !window.isMinimized() && window.windowHandle()->isExposed(); }, 60s));
    // Something that must not happen cannot be waited for. A few turns of the event loop let
    // anything queued by the restore run before the checks below.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(model.showSearchSheet());
    EXPECT_EQ(root->sheets().searchSheet(), nullptr) << "no sheet pops up";
    EXPECT_TRUE(settings.isVisible()) << "the Settings window stays open";
    ASSERT_TRUE(model.selectedClip());
    EXPECT_EQ(model.selectedClip()->url, movie);
    StationNavigation::shared().setSettingsWindow(nullptr);
}
