// Handing the front to another application, on a real X server with a window
// manager (run-on-x11.sh); skipped on any other platform.

#include "CameraStation/CameraStationModel.h"

#include <QuilPlatform/Workspace.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace quil;
using namespace quil::test;

namespace {

const QString kChildSwitch = QStringLiteral("QUIL_TEST_OTHER_APP_WINDOW");

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window manager's _NET_ACTIVE_WINDOW.
quint32 activeWindow()
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char *name = "_NET_ACTIVE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (!reply || reply->value_len != 1)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

// Sees the X server's own focus-out events of one window, on a connection of
// its own: a window manager may hand the focus straight back to the last
// window it focused, so its _NET_ACTIVE_WINDOW can show the let-go only for
// an instant, while the server reports every one.
class FocusOutWatch
{
public:
    explicit FocusOutWatch(quint32 window)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const quint32 mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~FocusOutWatch() { xcb_disconnect(m_connection); }
    FocusOutWatch(const FocusOutWatch &) = delete;
    FocusOutWatch &operator=(const FocusOutWatch &) = delete;

    // True once the window lost the focus for any reason but a grab.
    bool sawFocusOut()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_FOCUS_OUT
                && reinterpret_cast<xcb_focus_out_event_t *>(event)->mode == XCB_NOTIFY_MODE_NORMAL)
                m_sawFocusOut = true;
            std::free(event);
        }
        return m_sawFocusOut;
    }

private:
    xcb_connection_t *m_connection;
    bool m_sawFocusOut = false;
};

std::optional<Workspace::OnScreenWindow> windowOf(qint64 pid)
{
    for (const Workspace::OnScreenWindow &window : Workspace::onScreenWindows()) {
        if (window.pid == pid)
            return window;
    }
    return std::nullopt;
}

} // namespace

// The other application of the test below: this program again, showing one window until it is killed.
TEST(OtherAppWindowChild, ShowsAWindowUntilKilled)
{
    if (!qEnvironmentVariableIsSet(kChildSwitch.toUtf8().constData()))
        GTEST_SKIP() << "started by ActivateFrontmostOtherAppOnX11 only";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Other application"));
    window.resize(200, 120);
    window.show();
    waitFor([] { return false; }, std::chrono::minutes(2));
}

TEST(ActivateFrontmostOtherAppOnX11, BringsTheOtherApplicationForwardAndOtherwiseLetsGoOfTheFocus)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server";
    QWidget own;
    own.setWindowTitle(QStringLiteral("Station"));
    own.resize(300, 200);
    own.show();

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildSwitch, QStringLiteral("1"));
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OtherAppWindowChild.*")});
    ASSERT_TRUE(other.waitForStarted());
    const qint64 otherPid = other.processId();
    ASSERT_TRUE(waitFor([&] { return windowOf(otherPid).has_value(); }));
    const quint32 otherWindow = windowOf(otherPid)->windowID;

    own.raise();
    own.activateWindow();
    ASSERT_TRUE(waitFor([&] { return activeWindow() == quint32(own.winId()); }));
    activateFrontmostOtherApp();
    EXPECT_TRUE(waitFor([&] { return activeWindow() == otherWindow; }));

    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return !windowOf(otherPid).has_value(); }));
    // The window manager hands the focus back to our window by itself; a
    // request of ours still on its way would take it back after we let go.
    if (!waitFor([&] { return activeWindow() == quint32(own.winId()); }, std::chrono::seconds(3))) {
        own.raise();
        own.activateWindow();
        ASSERT_TRUE(waitFor([&] { return activeWindow() == quint32(own.winId()); }));
    }
    FocusOutWatch watch(quint32(own.winId()));
    activateFrontmostOtherApp();
    EXPECT_TRUE(waitFor([&] { return watch.sawFocusOut(); })) << "with only our windows, we let go";
    EXPECT_TRUE(own.isVisible()) << "and nothing of ours is moved or hidden";
}
