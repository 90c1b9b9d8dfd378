#include "AlertAnswer.h"
#include "StationSettle.h"
#include <QuilTestSupport/LogCapture.h>

#include "CameraStation/CameraStationRootView.h"
#include "SalesStation/SalesStationRootView.h"
#include "Shell/AppModePickerView.h"
#include "Shell/AppModeRouter.h"
#include "Common/StationNavigation.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A settings domain of its own per test, so tests never see each other's writes.
QString freshDomain()
{
    return QStringLiteral("test.router.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct RouterWindow {
    explicit RouterWindow(UserDefaults &defaults)
    {
        StationNavigation::shared().setStationWindow(&window);
        router = new AppModeRouter(defaults, &window);
        window.setCentralWidget(router);
        window.show();
        watchCamera();
        QObject::connect(router, &AppModeRouter::routeShown, router, [this] { watchCamera(); });
    }
    ~RouterWindow()
    {
        delete router;
        settle.wait();
    }
    void watchCamera()
    {
        if (auto *camera = qobject_cast<CameraStationRootView *>(router->stationView()))
            settle.watch(camera->model());
    }
    template<typename View>
    bool shows() const
    {
        return qobject_cast<View *>(router->stationView()) != nullptr;
    }
    StationSettle settle;
    QMainWindow window;
    AppModeRouter *router;
};

} // namespace

TEST(AppModeRouter, AnyValueButOneOrTwoShowsThePicker)
{
    const QString domain = freshDomain();
    for (const QVariant &stored : {QVariant(), QVariant(0), QVariant(3), QVariant(5), QVariant(QStringLiteral("hostile"))}) {
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, {});
        defaults.set(QStringLiteral("prefStartupMode"), stored);
        RouterWindow window(defaults);
        EXPECT_TRUE(window.shows<AppModePickerView>()) << stored.toString().toStdString();
        EXPECT_EQ(window.router->routedMode(), std::nullopt);
        EXPECT_EQ(window.window.windowTitle(), QStringLiteral("QuilVideo"));
    }
}

TEST(AppModeRouter, ChoosingCameraStationRoutesThereAndSurvivesARestart)
{
    const QString domain = freshDomain();
    {
        UserDefaults defaults(domain, UserDefaults::Access::ReadWrite, {});
        RouterWindow window(defaults);
        ASSERT_TRUE(window.shows<AppModePickerView>());
        auto *card = window.router->findChild<QPushButton *>(QStringLiteral("cameraStationCard"));
        ASSERT_TRUE(card);
        card->click();
        EXPECT_EQ(defaults.integerValue(QStringLiteral("prefStartupMode")), 1);
        EXPECT_TRUE(window.shows<CameraStationRootView>());
        EXPECT_EQ(window.window.windowTitle(), QStringLiteral("Camera Station"));
        EXPECT_TRUE(StationNavigation::shared().cameraStationShown());
    }
    UserDefaults restarted(domain, UserDefaults::Access::ReadWrite, {});
    RouterWindow window(restarted);
    EXPECT_TRUE(window.shows<CameraStationRootView>());
}

TEST(AppModeRouter, FollowsWritesMadeElsewhere)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefStartupMode"), 2);
    RouterWindow window(defaults);
    EXPECT_TRUE(window.shows<SalesStationRootView>());
    // On screen once the window is known to be large enough, one turn after it shows.
    EXPECT_TRUE(waitFor([] { return StationNavigation::shared().salesStationShown(); }));
    QWidget *sales = window.router->stationView();

    defaults.set(QStringLiteral("prefStartupMode"), 2);
    EXPECT_EQ(window.router->stationView(), sales) << "the same value again changes nothing";

    defaults.set(QStringLiteral("prefStartupMode"), 1);
    EXPECT_TRUE(window.shows<CameraStationRootView>()) << "from Sales to Camera is immediate";
    defaults.set(QStringLiteral("prefStartupMode"), 5);
    EXPECT_TRUE(window.shows<AppModePickerView>());
}

TEST(AppModeRouter, OnlyACompactCameraStationGrowsBeforeLeaving)
{
    using R = AppModeRouter::Route;
    struct Case {
        std::optional<R> shown;
        R next;
        bool cameraShown;
        bool compact;
        bool grows;
    };
    const Case cases[] = {
        {R{1}, R{2}, true, true, true},   {R{1}, R{5}, true, true, true},    {R{1}, R{2}, true, false, false},
        {R{1}, R{2}, false, true, false}, {R{2}, R{1}, false, true, false}, {std::nullopt, R{2}, true, true, false},
        {R{1}, R{1}, true, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppModeRouter::mustGrowBeforeLeaving(c.shown, c.next, c.cameraShown, c.compact), c.grows)
            << c.next.modeRaw;
}
