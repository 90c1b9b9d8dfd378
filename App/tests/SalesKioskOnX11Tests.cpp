/*
 * Tries the kiosk window and the customer's display on a real window manager, since frames,
 * screens and keyboard focus are settled there and not by Qt alone. Tests that depend on it skip
 * themselves outside an X11 run, or outside the two-screen one; the last test hands the model a
 * screen list of its own and needs neither. The window manager answers later than the call that
 * asks, so such results are polled with waitFor. The frame to go back to is kept in UserDefaults,
 * which links taking the window, restoring it and repairing it at the next start.
 */
#include "SalesFixture.h"

#include "Common/KioskWindow.h"
#include "SalesStation/CustomerDisplayView.h"
#include "SalesStation/CustomerDisplayWindow.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

bool isX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

// The run promised two screens (run-on-x11.sh with QUIL_X11_SCREENS=2).
bool twoScreenRun()
{
    return isX11() && qEnvironmentVariableIntValue("QUIL_X11_SCREENS") == 2;
}

// The window tells the window manager never to give it the keyboard (ICCCM input hint off).
bool refusesInput(QWidget &window)
{
    // The X11 interface is null on other platforms, so this may be called only in a run that
    // isX11() has confirmed.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    // xcb hands over replies allocated with malloc, so the pointer frees them with free and not
    // delete.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window.winId()), XCB_ATOM_WM_HINTS,
                                                XCB_ATOM_WM_HINTS, 0, 9),
                               nullptr),
        &std::free);
    // The length counts 32-bit words, and the two read below must be there: the flags and the
    // input field. A window without the property gives length 0 and counts as not refusing.
    if (!reply || reply->value_len < 2)
        return false;
    const auto *hints = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return (hints[0] & 1) && hints[1] == 0; // InputHint set, input False
}

// The UUID gives each call a domain of its own, so a frame saved by another test or an earlier run
// is never taken for this one's.
UserDefaults freshDefaults()
{
    return UserDefaults(QStringLiteral("test.kioskx11.") + QUuid::createUuid().toString(QUuid::Id128),
                        UserDefaults::Access::ReadWrite, {});
}

} // namespace

TEST(SalesKioskOnX11, TheKioskCoversTheLastScreenAndGivesTheWindowBackWithItsFrame)
{
    if (!twoScreenRun())
        GTEST_SKIP() << "needs the two-screen X11 run";
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    UserDefaults defaults = freshDefaults();
    QMainWindow window;
    window.setScreen(screens.first());
    window.setGeometry(100, 80, 400, 300);
    window.show();
    // The frame's top lies above the content's top only once the window manager has added a title
    // bar. The rectangle to be restored is read after that, because framing can still move the
    // content.
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, 60s)) << "not framed";
    const QRect before = window.geometry();

    LogCapture log;
    // The call is repeated until it reports success, as it may have to wait for the window to
    // reach its new place.
    ASSERT_TRUE(waitFor([&] { return KioskWindow::kioskTakeWindow(&window, defaults); }, 60s))
        << "content " << window.geometry().width() << "x" << window.geometry().height();
    EXPECT_EQ(window.screen(), screens.last());
    EXPECT_EQ(window.geometry(), screens.last()->geometry());
    // The last screen is another X screen here: its new native window is shown.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The frame and the style mask are saved as a pair: the place to go back to and the fact that
    // the window had a title bar.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("uiPreKioskWindowFrame")), KioskWindow::rectangleText(before));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("uiPreKioskWindowStyleMask")), KioskWindow::kTitledStyleMask);
    EXPECT_TRUE(log.messages(QStringLiteral("app")).contains(QStringLiteral("Kiosk takes the window: pre-kiosk frame ") +
                                                             KioskWindow::rectangleText(before)));

    KioskWindow::restoreKioskWindow(defaults);
    EXPECT_EQ(KioskWindow::kioskWindow(), nullptr);
    EXPECT_TRUE(waitFor([&] { return window.screen() == screens.first() && window.geometry() == before; }, 60s))
        << "content " << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
        << "x" << window.geometry().height();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Both saved values must go once the window is back. Left behind, they would look at the next
    // start like the remains of a crash.
    EXPECT_FALSE(defaults.value(QStringLiteral("uiPreKioskWindowFrame")).isValid());
    EXPECT_FALSE(defaults.value(QStringLiteral("uiPreKioskWindowStyleMask")).isValid());

    // With the setting off it stays on the window's own screen.
    defaults.set(QStringLiteral("prefKioskUseExternalScreen"), false);
    // The same window is taken a second time, so this also shows that a restore leaves it ready to
    // be taken again.
    ASSERT_TRUE(waitFor([&] { return KioskWindow::kioskTakeWindow(&window, defaults); }, 60s));
    EXPECT_EQ(window.geometry(), screens.first()->geometry());
    KioskWindow::restoreKioskWindow(defaults);
    EXPECT_TRUE(waitFor([&] { return window.geometry() == before; }, 60s));
}

TEST(SalesKioskOnX11, AWindowACrashLeftKioskSizedIsRepairedAtStart)
{
    if (!isX11())
        GTEST_SKIP() << "needs an X server with a window manager";
    UserDefaults defaults = freshDefaults();
    // The state a process leaves when it ends before restoring: the values are still saved and the
    // window is frameless and as large as the screen. The text reads as origin, then size, so it
    // must come back as QRect(120, 90, 500, 350).
    defaults.set(QStringLiteral("uiPreKioskWindowFrame"), QStringLiteral("{{120, 90}, {500, 350}}"));
    defaults.set(QStringLiteral("uiPreKioskWindowStyleMask"), KioskWindow::kTitledStyleMask);
    QMainWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 60s));

    KioskWindow::restoreWindowLeftKioskSized(&window, defaults);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(waitFor([&] {
        return window.geometry() == QRect(120, 90, 500, 350) && window.frameGeometry().top() < window.geometry().top();
    }, 60s)) << "content " << window.geometry().x() << "," << window.geometry().y();
    EXPECT_FALSE(defaults.value(QStringLiteral("uiPreKioskWindowFrame")).isValid());
}

TEST(SalesKioskOnX11, TheCustomerDisplaySitsOnTheLastScreenAndNeverTakesTheFocus)
{
    if (!twoScreenRun())
        GTEST_SKIP() << "needs the two-screen X11 run";
    SalesFixture s;
    s.set("prefRunSalesWindowInKioskMode", false);
    s.set("prefSalesShowCustomerWindowOnExternalScreen", true);
    // The setup goes in through the constructor, so the fixture's model is replaced. The old one
    // ends before the new one is built.
    s.model.reset();
    SalesStationModel::Setup setup = s.setup();
    setup.makeCustomerDisplay = &CustomerDisplayWindow::make;
    s.model = std::make_unique<SalesStationModel>(setup);

    QLineEdit staff;
    staff.setWindowTitle(QStringLiteral("staff"));
    staff.setScreen(QGuiApplication::screens().first());
    staff.setGeometry(100, 100, 300, 40);
    staff.show();
    staff.activateWindow();
    // The staff window must hold the focus before the display appears, otherwise the checks that
    // it keeps it would mean nothing.
    ASSERT_TRUE(waitFor([&] { return staff.isActiveWindow(); }, 60s));

    s.model->start();
    // The cast holds because the factory set above makes this type of display.
    auto *display = static_cast<CustomerDisplayWindow *>(s.model->customerDisplay());
    ASSERT_NE(display, nullptr);
    QWidget *window = display->window();
    QScreen *last = QGuiApplication::screens().last();
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->geometry() == last->geometry(); }, 60s))
        << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_EQ(window->screen(), last);
    EXPECT_TRUE(s.model->customerDisplayActive());
    // Reads the hint back from the X server, so it covers what the window manager is really told
    // and not just the Qt flag.
    EXPECT_TRUE(refusesInput(*window));

    // A click on the customer's screen leaves the staff window focused, and
    // the scanner's keys still reach the model.
    QTest::mouseClick(window, Qt::LeftButton, {}, window->rect().center());
    EXPECT_TRUE(staff.isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), &staff);
    QTest::keyClicks(&staff, QStringLiteral("K1"));
    EXPECT_EQ(staff.text(), QStringLiteral("K1"));

    // The setting turned off closes it at the next update.
    s.set("prefSalesShowCustomerWindowOnExternalScreen", false);
    s.model->updateCustomerDisplay();
    EXPECT_EQ(s.model->customerDisplay(), nullptr);
    EXPECT_FALSE(s.model->customerDisplayActive());
}

TEST(CustomerDisplayWindow, FollowsTheScreensAsTheyComeAndGo)
{
    SalesFixture s;
    s.set("prefRunSalesWindowInKioskMode", false);
    s.set("prefSalesShowCustomerWindowOnExternalScreen", true);
    s.model.reset();
    // The rectangles lie side by side: 800 wide, then 640 more up to 1440. The model's callback
    // holds the list by reference, so removing an entry is all it takes to unplug a screen.
    QList<QRect> screens = {{0, 0, 800, 600}, {800, 0, 640, 480}, {1440, 0, 320, 240}};
    SalesStationModel::Setup setup = s.setup();
    setup.screens = [&screens] { return screens; };
    setup.makeCustomerDisplay = &CustomerDisplayWindow::make;
    s.model = std::make_unique<SalesStationModel>(setup);

    s.model->updateCustomerDisplay();
    auto *display = static_cast<CustomerDisplayWindow *>(s.model->customerDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(waitFor([&] { return display->window()->geometry() == screens[2]; }, 10s));
    EXPECT_TRUE(display->window()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(display->window()->windowFlags().testFlag(Qt::FramelessWindowHint));

    screens.removeLast();
    s.model->updateCustomerDisplay();
    EXPECT_EQ(s.model->customerDisplay(), display) << "the same window moves";
    EXPECT_TRUE(waitFor([&] { return display->window()->geometry() == screens[1]; }, 10s));

    // One screen is left and the staff need it, so the display is closed and not moved there.
    screens.removeLast();
    s.model->updateCustomerDisplay();
    EXPECT_EQ(s.model->customerDisplay(), nullptr);
    EXPECT_FALSE(s.model->customerDisplayActive());
}
