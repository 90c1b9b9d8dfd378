// Quitting the whole application while its tray icon sits in a real tray, on
// a real X server with a window manager (run-on-x11.sh); skipped elsewhere.

#include "LocalOnlyAppArguments.h"
#include "Shell/CrashMarker.h"

#include <QuilPlatform/Workspace.h>

#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A system tray is up when some window owns the screen's tray selection.
bool trayHostRunning()
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const char *name = "_NET_SYSTEM_TRAY_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_NONE;
}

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

// An ordinary window of `pid` that the window manager lists: the station window (the tray icon is not one).
std::optional<Workspace::OnScreenWindow> windowOf(qint64 pid)
{
    for (const Workspace::OnScreenWindow &window : Workspace::onScreenWindows()) {
        if (window.pid == pid && window.layer.value_or(0) == Workspace::kNormalLayer)
            return window;
    }
    return std::nullopt;
}

struct TrayHost {
    QProcess process;
    ~TrayHost()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

TEST(TrayQuitOnX11, QuittingWithTheTrayIconShownEndsCleanly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (trayer.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "trayer (a system tray) or xdotool is not installed";

    TrayHost tray;
    tray.process.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                QStringLiteral("24")});
    ASSERT_TRUE(tray.process.waitForStarted());
    ASSERT_TRUE(waitFor([] { return trayHostRunning(); }, 60s)) << "the tray never took the tray selection";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(variable)));
    environment.insert(QStringLiteral("QUIL_SHARED_FOLDER"), home.filePath(QStringLiteral("Shared")));
    QDir().mkpath(home.filePath(QStringLiteral("Shared")));
    // What the quit leaves to the leak check (flows still waiting when the
    // event loop ends) is not this test's business: the exit code must show
    // how the process ended.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(QUIL_VIDEO_EXECUTABLE),
              QStringList{QStringLiteral("-prefStartupMode"), QStringLiteral("1"), QStringLiteral("-prefDoShowMenuBar"),
                          QStringLiteral("YES"), QStringLiteral("-debugVirtualCapture"), QStringLiteral("YES")}
                  + localOnlyAppArguments());
    ASSERT_TRUE(app.waitForStarted());
    // The tray took the icon in (the tray embeds it as a window of ours) and the station window is up.
    std::optional<Workspace::OnScreenWindow> station;
    ASSERT_TRUE(waitFor([&] { return (station = windowOf(app.processId())).has_value() || app.state() != QProcess::Running; },
                        150s));
    ASSERT_EQ(app.state(), QProcess::Running);

    // Ctrl+Q, as the operator types it, into the station window.
    ASSERT_TRUE(waitFor([&] {
        Workspace::activateWindow(station->windowID);
        return activeWindow() == station->windowID;
    }, 60s));
    QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(waitFor([&] { return app.state() == QProcess::NotRunning; }, 90s)) << "Ctrl+Q did not quit";

    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    QFile marker(home.filePath(QStringLiteral("XDG_STATE_HOME/Logs/Quil/")) + QString::fromLatin1(CrashMarker::kFileName));
    if (marker.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(marker.readAll(), QByteArray()) << "a crash left its line";
    }
}
