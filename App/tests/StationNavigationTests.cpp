/*
 * Checks how the station window can be hidden and found again, which screen a window belongs to,
 * and how requests for the Settings window are passed on. Most of it goes through the one object
 * that StationNavigation::shared() returns, where windows are registered as plain pointers and the
 * hidden state and the request counter are kept. That state carries over from test to test, so the
 * tests compare against a value read beforehand or undo what they registered.
 */
#include "AlertAnswer.h"
#include <QuilTestSupport/LogCapture.h>

#include "Common/StationNavigation.h"

#include <QMainWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

TEST(StationNavigation, WaysBackFollowWhatTheDesktopReallyOffers)
{
    using W = StationNavigation::WaysBack;
    // The flags are, in order, the setting, the launcher, the tray icon, the menus and the Video
    // Status panel. The first one gates the next three, while the panel counts by itself.
    struct Case {
        W ways;
        const char *text; // nullptr: no way back
    };
    const Case cases[] = {
        {W{}, nullptr},
        // The setting off hides the launcher's way, the tray icon and the menus alike.
        {W{false, true, true, true, false}, nullptr},
        {W{false, true, true, true, true}, "the Video Status panel (right-click ▸ Show Station Window)"},
        {W{true, false, false, false, false}, nullptr},
        {W{true, false, true, false, false}, "the QuilVideo tray icon (Open QuilVideo)"},
        {W{true, false, true, true, false},
         "the QuilVideo tray icon (Open QuilVideo) or Window ▸ Show Station Window"},
        {W{true, true, true, true, false},
         "the launcher icon, the QuilVideo tray icon (Open QuilVideo) or Window ▸ Show Station Window"},
        {W{true, true, false, false, true},
         "the launcher icon or the Video Status panel (right-click ▸ Show Station Window)"},
        {W{false, false, false, false, true}, "the Video Status panel (right-click ▸ Show Station Window)"},
    };
    for (const Case &c : cases) {
        const auto text = StationNavigation::waysBackText(c.ways);
        // No way back means no text at all, which differs from an empty text, so nullptr needs its
        // own branch. The text after << is evaluated only when the check fails, that is, when
        // there is a value to print.
        if (!c.text)
            EXPECT_FALSE(text) << text->toStdString();
        else
            EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

TEST(StationNavigation, LargestOverlapKeepsTheFirstScreenOnATie)
{
    const QList<QRect> screens{{0, 0, 100, 100}, {100, 0, 100, 100}};
    // Columns 50 to 99 lie on the first screen and 100 to 149 on the second, 50 × 50 each, so the
    // first one wins. Ten points further right it is 40 × 50 against 60 × 50, and the second wins.
    EXPECT_EQ(StationNavigation::largestOverlapIndex(screens, {50, 0, 100, 50}), 0);
    EXPECT_EQ(StationNavigation::largestOverlapIndex(screens, {60, 0, 100, 50}), 1);
    // A window that touches no screen gets no index, rather than falling back to the first screen.
    EXPECT_EQ(StationNavigation::largestOverlapIndex(screens, {500, 500, 10, 10}), std::nullopt);
}

TEST(StationNavigation, HideAndShowTheStationWindow)
{
    EXPECT_FALSE(StationNavigation::showStationWindow()) << "no station window yet";
    // Capturing starts after the call that found no window, so the empty log checked below speaks
    // for the visible window alone.
    LogCapture log;
    QMainWindow window;
    StationNavigation::shared().setStationWindow(&window);
    window.show();
    EXPECT_EQ(StationNavigation::stationWindow(), &window);
    EXPECT_TRUE(StationNavigation::showStationWindow());
    EXPECT_TRUE(log.messages().isEmpty()) << "showing a visible window logs nothing";

    StationNavigation::hideStationWindow(&window);
    EXPECT_TRUE(StationNavigation::shared().stationWindowHidden());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(StationNavigation::showStationWindow());
    EXPECT_FALSE(StationNavigation::shared().stationWindowHidden());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(log.messages(QStringLiteral("app")), (QStringList{"Station window hidden (Close Window) — station keeps running",
                                                               "Station window shown again"}));

    // This call acts on a hidden window only. The window is visible again by now, so the count
    // stays at the two lines from hiding and showing.
    StationNavigation::showHiddenStationWindow(QStringLiteral("trim"));
    EXPECT_EQ(log.messages().size(), 2) << "not hidden: nothing at all";
}

TEST(StationNavigation, SettingsRequestWritesThePageBeforeTheCounter)
{
    StationNavigation &navigation = StationNavigation::shared();
    const int before = navigation.settingsRequest();
    bool uploadsSeen = false;
    QObject context;
    // The slot runs directly inside the signal, so it sees the page as it is when the counter
    // changes. If the page were written after the counter, it would read the previous choice here.
    QObject::connect(&navigation, &StationNavigation::settingsRequestChanged, &context,
                     [&] { uploadsSeen = navigation.settingsRequestUploads(); });
    navigation.requestSettings(true);
    EXPECT_EQ(navigation.settingsRequest(), before + 1);
    EXPECT_TRUE(uploadsSeen);
    // Puts the page choice back, since the navigation object lives on after this test.
    navigation.requestSettings(false);
}

// Only the windows registered with the navigation are its Settings window and
// Video Status panels: a name or a title never makes one.
TEST(StationNavigation, HidesOnlyTheRegisteredSettingsWindowAndPanels)
{
    StationNavigation &navigation = StationNavigation::shared();
    QWidget namedLikeSettings;
    namedLikeSettings.setObjectName(QStringLiteral("UploadSettingsHelp"));
    namedLikeSettings.setWindowTitle(QStringLiteral("Settings"));
    QWidget titledLikeAPanel(nullptr, Qt::Tool);
    titledLikeAPanel.setWindowTitle(QStringLiteral("Video Status"));
    QWidget settings;
    QWidget panel(nullptr, Qt::Tool);
    // From here on these two differ from the look-alikes by registration alone, as all four
    // windows are shown in the same way.
    navigation.setSettingsWindow(&settings);
    navigation.addVideoStatusPanel(&panel);
    for (QWidget *window : {&namedLikeSettings, &titledLikeAPanel, &settings, &panel})
        window->show();

    EXPECT_EQ(StationNavigation::settingsWindow(), &settings);
    EXPECT_EQ(StationNavigation::videoStatusPanel(), &panel);
    StationNavigation::closeSettingsAndStatusWindows();
    EXPECT_TRUE(namedLikeSettings.isVisible());
    EXPECT_TRUE(titledLikeAPanel.isVisible());
    EXPECT_FALSE(settings.isVisible());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(StationNavigation::videoStatusPanel(), nullptr) << "only a shown panel counts";

    {
        QWidget gone(nullptr, Qt::Tool);
        navigation.addVideoStatusPanel(&gone);
        // The list holds registered panels whether shown or not: panel is hidden by now and gone
        // was never shown, yet both count. videoStatusPanel() above is the stricter question.
        EXPECT_EQ(navigation.videoStatusPanels().size(), 2);
    }
    EXPECT_EQ(navigation.videoStatusPanels(), (QList<QWidget *>{&panel})) << "a closed-down panel is forgotten";
    // The settings window is a local of this test, so it is taken out of the shared object before
    // it is destroyed. The panel needs no such step, as the check above shows for gone.
    navigation.setSettingsWindow(nullptr);
}
