/*
 * Drives the router and the mode picker through real widgets and a settings domain made for each
 * test. Most router tests write "prefStartupMode" or click a card, then check which view the
 * router holds, the window title and StationNavigation. RouterWindow ties the window, the router
 * and the settling of camera models together, and has to be taken down in a set order. The
 * remaining tests cover the rule for growing a compact window, the tinting of symbols by counting
 * pixels, and the picker's settings sheet under the mouse wheel.
 */
#include "AlertAnswer.h"
#include "StationSettle.h"
#include <QuilTestSupport/LogCapture.h>

#include "CameraStation/CameraStationRootView.h"
#include "SalesStation/SalesStationRootView.h"
#include "Shell/AppModePickerView.h"
#include "Shell/AppModeRouter.h"
#include "Shell/SymbolView.h"
#include "Common/StationNavigation.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A settings domain of its own per test, so tests never see each other's writes.
QString freshDomain()
{
    return QStringLiteral("test.router.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A main window with a router in it, as the tests need it. The destructor deletes the router first
// and then waits on `settle` for the camera models it was given, while the window still exists;
// `settle` is declared first so that it is destroyed last.
struct RouterWindow {
    explicit RouterWindow(UserDefaults &defaults)
    {
        // Registered before the router is made, because the router already holds its first view
        // when its constructor returns.
        StationNavigation::shared().setStationWindow(&window);
        router = new AppModeRouter(defaults, &window);
        window.setCentralWidget(router);
        window.show();
        // Called once by hand because that first view was shown before routeShown was connected;
        // the connection covers the later ones.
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
        // The cast gives null for the picker and the sales station, which leaves nothing to watch.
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
    // The values share one domain, so each is written before its own router is built and replaces
    // the one before it. They cover no value, numbers on both sides of 1 and 2, and text that is
    // not a number.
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
        // The inner block ends the first window and its settings before the same domain is opened
        // again, so the second router can learn the choice only from what was stored.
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
    // Kept to compare addresses: writing the same mode again must leave this very widget in place,
    // not build an equal one.
    QWidget *sales = window.router->stationView();

    defaults.set(QStringLiteral("prefStartupMode"), 2);
    EXPECT_EQ(window.router->stationView(), sales) << "the same value again changes nothing";

    defaults.set(QStringLiteral("prefStartupMode"), 1);
    // Checked without waiting, so the router has to change its view before set() returns.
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
    // The first two rows hold every condition: a camera station routed, on screen, compact, and a
    // different route next. Each later row breaks one of them: not compact, not on screen, leaving
    // mode 2, no route before, and the same route again.
    const Case cases[] = {
        {R{1}, R{2}, true, true, true},   {R{1}, R{5}, true, true, true},    {R{1}, R{2}, true, false, false},
        {R{1}, R{2}, false, true, false}, {R{2}, R{1}, false, true, false}, {std::nullopt, R{2}, true, true, false},
        {R{1}, R{1}, true, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppModeRouter::mustGrowBeforeLeaving(c.shown, c.next, c.cameraShown, c.compact), c.grows)
            << c.next.modeRaw;
}

namespace {

// How many of the widget's drawn pixels are exactly `colour`.
int pixelsOf(QWidget *widget, const QColor &colour)
{
    // grab() renders the widget itself, so nothing lying over it on the screen counts. Only exact
    // matches are counted, which leaves out smoothed edges blended with the background; the
    // callers therefore ask for a small share of the area.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

} // namespace

// A symbol drawn in a colour keeps its shape and takes only that colour,
// whatever colours the theme drew it in.
TEST(SymbolView, ATintedSymbolIsItsShapeInTheTint)
{
    const QColor tint(200, 30, 90);
    for (const char *symbol : {"video.badge.waveform", "video.fill", "cart.fill", "scissors"}) {
        SCOPED_TRACE(symbol);
        const QImage image = SymbolView::tinted(QString::fromLatin1(symbol), 32, tint).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Partly transparent edge pixels are passed over, since rounding with their alpha
                // can shift the colour slightly.
                if (pixel.alpha() == 255) {
                    ++inked;
                    EXPECT_EQ(pixel.rgb(), tint.rgb());
                }
            }
        }
        // At least 65 of the 1024 pixels must be opaque, but not all of them: a plain filled
        // square would also have the right colour everywhere.
        EXPECT_GT(inked, 32 * 32 / 16) << "the shape is there";
        EXPECT_LT(inked, 32 * 32) << "and only the shape";
    }
    // An unknown name gives a null pixmap, not an empty image of the asked size.
    EXPECT_TRUE(SymbolView::tinted(QStringLiteral("no.such.symbol"), 32, tint).isNull());
}

TEST(AppModePicker, ShowsItsSymbolsDrawnInTheirColours)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    AppModePickerView picker(defaults);
    picker.resize(640, 560);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    auto *header = picker.findChild<SymbolView *>(QStringLiteral("pickerSymbol"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size(), QSize(56, 56));
    // The tint is drawn into the symbol: a colour set on the widget alone would leave the theme's grey.
    const QColor tint = header->palette().color(QPalette::Highlight);
    // More than 156 of the 3136 pixels, at one device pixel per unit; a higher screen scale only
    // adds pixels.
    EXPECT_GT(pixelsOf(header, tint), 56 * 56 / 20);

    struct Expected {
        const char *card;
        const char *symbol;
    };
    for (const Expected &e : {Expected{"cameraStationCard", "video.fill"}, Expected{"salesStationCard", "cart.fill"}}) {
        SCOPED_TRACE(e.card);
        auto *card = picker.findChild<QPushButton *>(QString::fromLatin1(e.card));
        ASSERT_TRUE(card);
        // Searched from the card and not from the picker, because both cards name their symbol
        // "cardSymbol".
        auto *symbol = card->findChild<SymbolView *>(QStringLiteral("cardSymbol"));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->symbolName(), QString::fromLatin1(e.symbol));
        EXPECT_EQ(symbol->size(), QSize(40, 40));
        // The cards draw in the button text colour, not the highlight of the header, and more than
        // 80 exact pixels are asked for.
        EXPECT_GT(pixelsOf(symbol, symbol->palette().color(QPalette::ButtonText)), 40 * 40 / 20);
    }
}

TEST(AppModePicker, AWheelTurnOverTheGeneralSheetLeavesTheStationAlone)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    AppModePickerView picker(defaults);
    picker.show();
    // This has to return with the sheet open, as the lines below look for the sheet and send
    // events to it.
    picker.showGeneral();
    auto *sheet = picker.findChild<QDialog *>(QStringLiteral("generalSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *mode = sheet->findChild<QComboBox *>(QStringLiteral("startupModePicker"));
    ASSERT_TRUE(mode);
    EXPECT_LT(mode->font().pointSizeF(), picker.font().pointSizeF()) << "the settings forms' smaller font";

    const QPointF at(mode->width() / 2.0, mode->height() / 2.0);
    // One notch each way and back: a list standing at its first or last entry could ignore a turn
    // in one direction and hide a change.
    for (const int delta : {-120, 120, -120}) {
        QWheelEvent wheel(at, mode->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent straight to the combo box, so the result does not depend on where the real pointer
        // is.
        QApplication::sendEvent(mode, &wheel);
    }
    // The domain is new, so a valid value here could only have been written during this test.
    EXPECT_FALSE(defaults.value(QStringLiteral("prefStartupMode")).isValid()) << "the wheel chose a station";
    EXPECT_FALSE(mode->hasFocus());
    sheet->close();
}
