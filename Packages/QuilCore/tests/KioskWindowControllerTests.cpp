/*
 * Drives windows in and out of kiosk mode and checks their flags, geometry, Escape handling and
 * log lines. The controller works on a window it is handed, while KioskFullScreen hangs on a
 * content widget and applies the same mode to whichever window shows that content. Window changes
 * may arrive later through the event loop, so the tests wait for a condition where they can't
 * expect it at once. The last test needs an X server with a window manager; the others skip
 * themselves there.
 */
#include <QuilCore/KioskFullScreen.h>
#include <QuilCore/KioskWindowController.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// A window that records the keys that reach it.
class KeyWindow : public QWidget {
public:
    // Key and modifiers are stored in one number per press. Because the handler doesn't call the
    // base class, recorded keys stay accepted and go no further.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key() | int(event->modifiers())); }
};

bool isX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

// The window lists the window managers keep on the root windows, one per
// X screen (the two-screen run has a window manager on each).
std::vector<quint32> rootWindows(const char *name)
{
    // The interface is null when Qt isn't running on X11, and the caller then gets an empty list.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    // XCB hands over replies allocated with malloc, so they are released with free. The 0 asks the
    // server to create the atom if it doesn't exist yet; a missing window manager therefore shows
    // up as a missing property, not here.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    if (!atom)
        return {};
    std::vector<quint32> windows;
    // Each X screen has its own root window and its own property, so the lists are joined. The
    // limit of 1024 counts 32-bit units, which is 1024 windows per screen.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, roots.data->root, atom->atom, XCB_ATOM_WINDOW, 0, 1024),
                                   nullptr),
            &std::free);
        // A root without the property answers with format 0 and is passed over, so the other
        // screens still count.
        if (!reply || reply->format != 32)
            continue;
        // The values lie inside the reply, which is freed at the end of this round, so they are
        // copied out first.
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        windows.insert(windows.end(), values, values + reply->value_len);
    }
    return windows;
}

// A window manager has announced itself on the root window.
bool hasWindowManager()
{
    return !rootWindows("_NET_SUPPORTING_WM_CHECK").empty();
}

// The window manager manages `window` (it has framed and listed it).
bool isManaged(const QWidget &window)
{
    // Calling winId() creates the native window if there is none yet. X ids have 32 bits, hence
    // the narrowing before the comparison.
    const auto clients = rootWindows("_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), quint32(window.winId())) != clients.end();
}

// This returns void because ASSERT needs it. A failure here ends only the helper; the calling test
// goes on with a failure recorded.
void showAndWait(QWidget &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10s));
}

} // namespace

TEST(KioskWindowController, EntersOnceAndRestoresFlagsStateAndFrame)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    KeyWindow window;
    window.setGeometry(100, 120, 300, 200);
    showAndWait(window);
    // Taken before entering, as the kiosk adds the frameless hint and leaving must bring back
    // exactly these flags.
    const Qt::WindowFlags flags = window.windowFlags();
    test::LogCapture log;

    KioskWindowController::enter(&window, {}, QStringLiteral("sales"));
    EXPECT_TRUE(KioskWindowController::isKiosk(&window));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.isFullScreen());
    const QRect screen = window.screen()->geometry();
    EXPECT_TRUE(test::waitFor([&] { return window.geometry() == screen; }, 10s));
    // Entering a window that is already a kiosk must do nothing. This call and the second exit
    // below would otherwise add log lines beyond the two expected.
    KioskWindowController::enter(&window, {}, QStringLiteral("sales"));

    KioskWindowController::exit(&window, QStringLiteral("sales"));
    EXPECT_FALSE(KioskWindowController::isKiosk(&window));
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_FALSE(window.isFullScreen());
    // The geometry comes back to the one set before showing, not to something derived from the
    // screen.
    EXPECT_TRUE(test::waitFor([&] { return window.geometry() == QRect(100, 120, 300, 200); }, 10s));
    KioskWindowController::exit(&window, QStringLiteral("sales"));

    // The log writes coordinates with one decimal, so a screen of 800 x 600 at the origin reads
    // (0.0, 0.0, 800.0, 600.0).
    const QString screenText = QStringLiteral("(%1.0, %2.0, %3.0, %4.0)")
                                   .arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height());
    const QStringList lines = log.messages(QStringLiteral("sales"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("kiosk full screen ON — screen ") + screenText + QStringLiteral(" window ")
                            + screenText);
    EXPECT_EQ(lines[1], QStringLiteral("kiosk full screen OFF — window (100.0, 120.0, 300.0, 200.0)"));
}

TEST(KioskWindowController, LeavesTheDesktopsFullScreenFirst)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    QWidget window;
    window.setGeometry(50, 60, 200, 100);
    // The window is full screen by the desktop's means before the controller sees it, so it has to
    // leave that state before it can become a kiosk.
    window.showFullScreen();
    test::LogCapture log;
    KioskWindowController::enter(&window, {}, QStringLiteral("k"));
    // A second request during the change repeats the log line but must not lead to a second kiosk.
    KioskWindowController::enter(&window, {}, QStringLiteral("k"));
    // Either state is accepted here, since the change may be finished already; the wait below
    // settles it.
    EXPECT_TRUE(KioskWindowController::isLeavingFullScreen(&window) || KioskWindowController::isKiosk(&window));
    // Exiting while it leaves changes nothing: it still becomes a kiosk.
    KioskWindowController::exit(&window, QStringLiteral("k"));
    ASSERT_TRUE(test::waitFor([&] { return KioskWindowController::isKiosk(&window); }, 10s));
    EXPECT_FALSE(KioskWindowController::isLeavingFullScreen(&window));
    const QStringList lines = log.messages(QStringLiteral("k"));
    // Two lines for the two requests and one for the kiosk. The exit in between must not log
    // anything.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], u"kiosk: leaving native full screen first");
    EXPECT_EQ(lines[1], u"kiosk: leaving native full screen first");
    EXPECT_TRUE(lines[2].startsWith(u"kiosk full screen ON"));
    // Leaving the kiosk gives a normal window, not the desktop's full screen it had at first.
    KioskWindowController::exit(&window, QStringLiteral("k"));
    EXPECT_FALSE(window.isFullScreen());
}

TEST(KioskWindowController, AWindowDeletedWhileLeavingTheDesktopsFullScreenLeavesNoEntry)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    // Made with new so that it can be deleted in the middle of the change.
    auto *window = new QWidget;
    window->showFullScreen();
    KioskWindowController::enter(window, {}, QStringLiteral("k"));
    // After the delete this pointer is only a value to ask about, so the two queries must not
    // dereference it.
    const QWidget *address = window;
    ASSERT_TRUE(KioskWindowController::isLeavingFullScreen(address));
    delete window;
    // Nothing is left under its address to hold off a later window there.
    EXPECT_FALSE(KioskWindowController::isLeavingFullScreen(address));
    // Lets events still waiting from the interrupted change run; they must not bring the entry
    // back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(KioskWindowController::isLeavingFullScreen(address));
    EXPECT_FALSE(KioskWindowController::isKiosk(address));
}

TEST(KioskWindowController, EscapeLeavesOnlyWhenNothingElseWantsIt)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    KeyWindow window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(field);
    layout->addWidget(button);
    showAndWait(window);
    KeyWindow other;
    showAndWait(other);
    // Showing the other window made it the active one, so the window under test is activated
    // again.
    QApplication::setActiveWindow(&window);

    int escapes = 0;
    // The handler just counts. As it doesn't call exit, the window stays a kiosk and Escape can be
    // tried again in the later steps.
    KioskWindowController::enter(&window, [&] { ++escapes; }, QStringLiteral("k"));
    // Started after entering, so the line for switching on isn't among those compared below.
    test::LogCapture log;

    struct Case {
        const char *name;
        QWidget *target;
        Qt::KeyboardModifiers modifiers;
        int key;
        bool leaves;
    };
    // The focus must not be on the text field, which would keep Escape for itself.
    button->setFocus();
    // Only the bare Escape sent to the kiosk window counts. A modifier, a different key or a
    // different window lets the press through.
    const Case cases[] = {
        {"other key", &window, Qt::NoModifier, Qt::Key_A, false},
        {"shift", &window, Qt::ShiftModifier, Qt::Key_Escape, false},
        {"control", &window, Qt::ControlModifier, Qt::Key_Escape, false},
        {"another window", &other, Qt::NoModifier, Qt::Key_Escape, false},
        {"plain", &window, Qt::NoModifier, Qt::Key_Escape, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = escapes;
        // The cast holds because the targets in the table are all KeyWindow objects; a new case
        // needs one too.
        const qsizetype keysBefore = static_cast<KeyWindow *>(c.target)->keys.size();
        QTest::keyClick(c.target, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(escapes - before, c.leaves ? 1 : 0);
        // A swallowed Escape reaches no widget; a passed key reaches the window.
        EXPECT_EQ(static_cast<KeyWindow *>(c.target)->keys.size() > keysBefore, !c.leaves);
    }
    // Exactly one line over all five cases: keys that are passed on must not be logged as an
    // Escape.
    EXPECT_EQ(log.messages(QStringLiteral("k")), QStringList{QStringLiteral("kiosk: Esc pressed — leaving")});

    // Text being edited keeps its Escape.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Without the focus really on the field, the next press would prove nothing about editing.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);

    // So does a dialog open over the window.
    button->setFocus();
    // The dialog holds Escape back by being visible with this window as its parent. Once it is
    // hidden, the same press on the same button counts again and takes the total from 1 to 2.
    QDialog dialog(&window);
    dialog.show();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    dialog.hide();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);

    KioskWindowController::exit(&window, QStringLiteral("k"));
    // After leaving, Escape is an ordinary key again and the handler is no longer called.
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
}

TEST(KioskFullScreen, FollowsItsFlagAndTheWindowItIsShownIn)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    QWidget window;
    window.setGeometry(10, 10, 300, 200);
    auto *content = new QWidget(&window);
    // The object is tied to the content and goes away with it, so the test never deletes it.
    auto *kiosk = new KioskFullScreen(content, true, KioskFullScreen::Escape::Leave, QStringLiteral("k"));
    // Not shown yet: nothing happens until the content is in a window.
    EXPECT_EQ(kiosk->window(), nullptr);
    EXPECT_FALSE(KioskWindowController::isKiosk(&window));
    // Showing the window shows the content too, and that is what starts the kiosk.
    showAndWait(window);
    ASSERT_TRUE(test::waitFor([&] { return KioskWindowController::isKiosk(&window); }, 10s));
    EXPECT_EQ(kiosk->window(), &window);

    // Escape switches the flag off, which leaves the kiosk.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(content, Qt::Key_Escape);
    // Checked without waiting: the flag and the window must both have changed by the time the key
    // press returns. Setting the flag again below works at once in the same way.
    EXPECT_FALSE(kiosk->isOn());
    EXPECT_FALSE(KioskWindowController::isKiosk(&window));
    kiosk->setOn(true);
    EXPECT_TRUE(KioskWindowController::isKiosk(&window));

    // The content going away takes the kiosk with it.
    delete content;
    // No clock was passed in, so the delay before leaving runs in real time and has to be waited
    // for.
    EXPECT_TRUE(test::waitFor([&] { return !KioskWindowController::isKiosk(&window); }, 10s));
    EXPECT_TRUE(test::waitFor([&] { return window.geometry() == QRect(10, 10, 300, 200); }, 10s));
}

TEST(KioskFullScreen, ContentThatDisappearsTakesTheKioskAfterAMomentUnlessItIsBack)
{
    if (isX11())
        GTEST_SKIP() << "the X11 run has its own test";
    // Time moves only when the test advances it, which makes the delay exact. The clock is
    // declared before the windows so that it outlives what uses it.
    ManualClock clock;
    QWidget window;
    window.setGeometry(10, 10, 300, 200);
    auto *content = new QWidget(&window);
    new KioskFullScreen(content, true, KioskFullScreen::Escape::Ignore, QStringLiteral("k"), clock);
    showAndWait(window);
    ASSERT_TRUE(test::waitFor([&] { return KioskWindowController::isKiosk(&window); }, 10s));

    // Hidden and shown again in the same window within the moment: the kiosk stays.
    content->hide();
    // Advancing once while hidden and once after the return shows that neither the wait nor what
    // is left of it ends the kiosk.
    clock.advance(200ms);
    content->show();
    QCoreApplication::processEvents();
    clock.advance(200ms);
    EXPECT_TRUE(KioskWindowController::isKiosk(&window));

    // Hidden for good: the window leaves once the moment has passed, not before.
    content->hide();
    // Checks both sides of the limit: one millisecond short of the delay the kiosk still stands,
    // and the next millisecond ends it.
    clock.advance(KioskFullScreen::kLeaveDelay - 1ms);
    EXPECT_TRUE(KioskWindowController::isKiosk(&window));
    clock.advance(1ms);
    EXPECT_FALSE(KioskWindowController::isKiosk(&window));

    // Shown there again, the flag still on: a kiosk again.
    content->show();
    ASSERT_TRUE(test::waitFor([&] { return KioskWindowController::isKiosk(&window); }, 10s));

    // Moved to another window: the first leaves at once and the second is the kiosk.
    QWidget other;
    other.setGeometry(40, 40, 200, 100);
    showAndWait(other);
    // Changing the parent hides a widget, so it needs its own show() to appear in the new window.
    content->setParent(&other);
    content->show();
    ASSERT_TRUE(test::waitFor([&] { return KioskWindowController::isKiosk(&other); }, 10s));
    // The clock hasn't moved since the content did, so the first window can't have waited for the
    // delay.
    EXPECT_FALSE(KioskWindowController::isKiosk(&window));
    // A delay started by the hiding during the move must not end the kiosk in the new window, so
    // the full delay is let pass.
    clock.advance(KioskFullScreen::kLeaveDelay);
    EXPECT_TRUE(KioskWindowController::isKiosk(&other)) << "the content sits in this window";

    // Deleted: the window leaves after the moment.
    delete content;
    // Deleting gives the same grace as hiding: the window is still a kiosk until the clock has
    // moved by the whole delay.
    EXPECT_TRUE(KioskWindowController::isKiosk(&other));
    clock.advance(KioskFullScreen::kLeaveDelay);
    EXPECT_FALSE(KioskWindowController::isKiosk(&other));
}

// Under Xvfb with openbox: run-on-x11.sh.
TEST(KioskWindowControllerOnX11, FillsItsOwnScreenAndEscapeRestoresTheExactFrame)
{
    if (!isX11())
        GTEST_SKIP() << "needs an X server with a window manager";
    // The window manager is a separate program that may still be starting, hence the long wait.
    ASSERT_TRUE(test::waitFor(hasWindowManager, 60s)) << "no window manager";
    // The run with two screens (QUIL_X11_SCREENS=2) must really have them:
    // the window then sits on the second, smaller one.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (qEnvironmentVariableIntValue("QUIL_X11_SCREENS") == 2) {
        ASSERT_EQ(screens.size(), 2);
        ASSERT_NE(screens[0]->geometry(), screens[1]->geometry());
    }
    // With a single screen this is that screen, so the test serves both runs.
    QScreen *second = screens.back();

    KeyWindow window;
    window.setWindowTitle(QStringLiteral("kiosk under test"));
    window.setScreen(second);
    // Positions are global, so the offsets are added to the screen's corner; without it the window
    // would land on the first screen.
    window.setGeometry(second->geometry().x() + 100, second->geometry().y() + 80, 400, 300);
    window.show();
    // Showing only asks the window manager to take the window over. The test must not go on before
    // it has, or the frame measured below would not be the final one.
    ASSERT_TRUE(test::waitFor([&] { return isManaged(window); }, 60s))
        << "not managed: " << rootWindows("_NET_CLIENT_LIST").size() << " clients, window " << window.winId()
        << " visible " << window.isVisible();
    // The window manager has framed it: its frame is larger than its content.
    ASSERT_TRUE(test::waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }, 60s))
        << "not framed";
    ASSERT_TRUE(test::waitFor([&] { return window.screen() == second; }, 60s));
    // Measured only after the frame and the screen have settled, because these two rectangles are
    // what Escape must bring back.
    const QRect before = window.geometry();
    const QRect frameBefore = window.frameGeometry();

    bool escaped = false;
    // The controller reports Escape and leaves the rest to the handler, so it is the handler that
    // calls exit here, from inside the key press.
    KioskWindowController::enter(&window, [&] {
        escaped = true;
        KioskWindowController::exit(&window, QStringLiteral("k"));
    }, QStringLiteral("k"));
    // The frame has to match the screen as well as the content; a title bar left in place would
    // make the two differ.
    ASSERT_TRUE(test::waitFor([&] {
        return window.geometry() == second->geometry() && window.frameGeometry() == second->geometry();
    }, 60s)) << "content " << window.geometry().x() << "," << window.geometry().y() << " "
             << window.geometry().width() << "x" << window.geometry().height();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.screen(), second);

    // The key goes to the native window's object and not to a widget, so it passes through Qt's
    // own delivery from window to widget.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(escaped);
    // Comparing both rectangles catches a window that comes back shifted by the height of its
    // title bar, which checking the size alone would miss.
    EXPECT_TRUE(test::waitFor([&] { return window.geometry() == before && window.frameGeometry() == frameBefore; },
                              60s))
        << "content " << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
        << "x" << window.geometry().height() << " frame " << window.frameGeometry().x() << ","
        << window.frameGeometry().y();
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.screen(), second);
}
