// The mini station window's corner ✕ as a real window manager treats it. Run
// by the "QuilVideoAppOnX11" test under Xvfb with openbox (run-on-x11.sh);
// skipped on any other platform.
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "CameraStation/Compact/CornerCloseButton.h"
#include "CameraStation/Compact/CornerClosePanel.h"
#include "Shell/AppModeRouter.h"
#include "Common/StandardDefaults.h"
#include "Shell/StationWindow.h"

#include "AlertAnswer.h"
#include "StationSettle.h"
#include "X11Session.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCursor>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// A window's outer rectangle on the X screen: where its client window lies
// on the root, widened by the frame the window manager says it draws.
QRect xFrame(const X11 &x11, const QWidget &window)
{
    // The geometry reply gives a position relative to the parent, which may be a frame window, so
    // only the size is taken from it. The position comes from translating the window's point (0,
    // 0) to the root.
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = native->connection();
    const auto id = xcb_window_t(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // XCB replies are allocated with malloc and belong to the caller; the deleter frees them on
    // the early return too.
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr),
        &std::free);
    // A failed request gives a null reply, for example once the window is gone. The result is then
    // an empty rectangle.
    if (!geometry || !at)
        return {};
    QRect frame(at->dst_x, at->dst_y, geometry->width, geometry->height);
    // The values come as left, right, top, bottom, while adjust() takes left, top, right, bottom.
    // A 640×600 client at (300, 200) with extents 1, 1, 20, 5 gives a frame at (299, 180) of
    // 642×625. Without the property the client rectangle stands as the frame.
    const auto extents = x11.property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    return frame;
}

// A left click as the X server delivers it to the window under the pointer.
void click(quint32 window, QPoint global, QPoint local)
{
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = native->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The state field holds the buttons that were down before the event: none for the press,
    // button 1 for the release.
    for (const bool press : {true, false}) {
        xcb_button_press_event_t event{};
        event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = 1;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.root_x = qint16(global.x());
        event.root_y = qint16(global.y());
        event.event_x = qint16(local.x());
        event.event_y = qint16(local.y());
        event.state = press ? 0 : XCB_BUTTON_MASK_1;
        event.same_screen = 1;
        xcb_send_event(connection, 0, window, press ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                       reinterpret_cast<const char *>(&event));
    }
    // XCB buffers requests, so without the flush both events could stay in this process while the
    // caller waits for their effect.
    xcb_flush(connection);
}

} // namespace

TEST(CornerCloseButtonOnX11, SitsOnTheMiniWindowsCornerShowsOverThePictureAndLeavesTheFocus)
{
    X11 x11;
    if (!x11.available())
        GTEST_SKIP() << "needs an X server";
    // Activation and the stacking order checked below are the window manager's work, so the test
    // waits until it is running.
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, 15s))
        << "no window manager";
    // Right of the station window, which is placed over x 300 to 939, so the pointer starts off
    // both the picture and the ✕.
    const QPoint away(1200, 760);
    QCursor::setPos(away);

    StationSettle settle;
    UserDefaults &defaults = StandardDefaults::shared();
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    {
        StationWindow station(defaults);
        station.setGeometry(300, 200, 640, 600);
        station.show();
        auto *root = qobject_cast<CameraStationRootView *>(station.router()->stationView());
        ASSERT_TRUE(root);
        settle.watch(root->model());
        station.activateWindow();
        const auto stationId = quint32(station.winId());
        ASSERT_TRUE(waitFor([&] { return activeWindow(x11) == stationId; }, 10s));

        CornerCloseButton &button = CornerCloseButton::shared();
        // Nothing here calls attach(): the change to the mini size has to bring the shared button
        // onto this window by itself.
        station.resize(CompactStation::kMiniSize);
        ASSERT_TRUE(waitFor([&] { return button.window() == &station; }, 10s));
        CornerClosePanel *panel = button.panel();
        ASSERT_TRUE(panel);
        EXPECT_FALSE(x11.viewable(quint32(panel->winId()))) << "hidden until the pointer comes";

        // Over the picture (or the whole window before the picture was reported).
        const auto pictureCentre = [&] {
            // The picture's rectangle is relative to the window's content, and geometry() excludes
            // the frame, so the two add up to a screen point. With content at (300, 200), a
            // picture at (4, 6) of 120×60 gives (363, 235). It is worked out anew at each call
            // because the window changes size.
            const auto picture = button.videoRectInWindow();
            return picture && !picture->isEmpty() ? station.geometry().topLeft() + picture->center()
                                                  : station.geometry().center();
        };
        QCursor::setPos(pictureCentre());
        const auto panelId = quint32(panel->winId());
        ASSERT_TRUE(waitFor([&] { return x11.viewable(panelId) && stackingIndex(x11, panel) >= 0; }, 10s));
        // The station window stays put from here on, so its frame is read once; the panel's is
        // read again at each poll. A station frame at (299, 180) puts the panel at (289, 170).
        const QRect stationFrame = xFrame(x11, station);
        EXPECT_TRUE(waitFor([&] { return xFrame(x11, *panel).topLeft() == stationFrame.topLeft() + QPoint(-10, -10); }))
            << "panel at " << xFrame(x11, *panel).x() << "," << xFrame(x11, *panel).y() << ", window at "
            << stationFrame.x() << "," << stationFrame.y();
        EXPECT_TRUE(waitFor([&] { return stackingIndex(x11, panel) > stackingIndex(x11, &station); }));
        // This property names the station window as the panel's owner, which is how a window
        // manager knows to keep the panel above it.
        EXPECT_TRUE(contains(x11.property(panelId, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), stationId));
        EXPECT_EQ(activeWindow(x11), stationId) << "showing the ✕ leaves the focus where it was";
        EXPECT_TRUE(station.isActiveWindow());
        EXPECT_FALSE(panel->isActiveWindow());

        // Raising the station window leaves its ✕ above it.
        station.raise();
        station.activateWindow();
        EXPECT_TRUE(waitFor([&] { return stackingIndex(x11, panel) > stackingIndex(x11, &station); }));

        QCursor::setPos(away);
        ASSERT_TRUE(waitFor([&] { return !x11.viewable(panelId); }, 5s)) << "hidden after the pointer left";
        EXPECT_EQ(activeWindow(x11), stationId);

        // Another window in front; a click on the ✕ asks at once, and the ✕ never takes the focus.
        QLineEdit other;
        other.setGeometry(600, 500, 300, 40);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(waitFor([&] { return activeWindow(x11) == quint32(other.winId()); }, 10s));
        // The panel starts 10 pixels outside the frame's corner and is 28 wide, so its centre lies
        // at -10 + 14 = 4 pixels inside.
        const QPoint crossCentre = xFrame(x11, station).topLeft() + QPoint(4, 4);
        QCursor::setPos(crossCentre);
        // Being viewable is not enough for the click: the hover must be noticed and the panel must
        // have stopped ignoring the mouse.
        ASSERT_TRUE(waitFor([&] { return x11.viewable(panelId) && button.state().hovering() && !panel->ignoresMouse(); }, 5s));
        // Capture begins just before the click, so that the count of two messages below covers the
        // click and its answer.
        LogCapture log;
        AlertAnswer answer(QStringLiteral("Cancel"));
        // Gathered over all polls, so a focus the panel held for a while still counts after the
        // question has taken it over.
        bool panelActive = false;
        click(panelId, crossCentre, panel->mapFromGlobal(crossCentre));
        ASSERT_TRUE(waitFor([&] {
            panelActive = panelActive || activeWindow(x11) == panelId;
            return answer.answered;
        }, 10s));
        EXPECT_FALSE(panelActive);
        ASSERT_TRUE(waitFor([&] { return log.messages(QStringLiteral("app")).size() == 2; }));
        EXPECT_EQ(log.messages(QStringLiteral("app")).first(), QStringLiteral("Corner ✕ clicked"));
        EXPECT_TRUE(station.isVisible());
        // The focus goes back to the station window first, so that the last check can tell whether
        // hiding the ✕ moved it.
        station.activateWindow();
        ASSERT_TRUE(waitFor([&] { return activeWindow(x11) == stationId; }, 10s));
        QCursor::setPos(away);

        // Shown again, then the window leaves mini: the ✕ goes at once.
        QCursor::setPos(pictureCentre());
        ASSERT_TRUE(waitFor([&] { return x11.viewable(panelId); }, 5s));
        station.resize(CompactStation::kCompactSize);
        ASSERT_TRUE(waitFor([&] { return !button.window(); }, 10s));
        // Qt's side is checked without waiting, because leaving mini skips the fade. The X server
        // learns of it a little later, hence the poll that follows.
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(waitFor([&] { return !x11.viewable(panelId); }, 2s));
        EXPECT_EQ(activeWindow(x11), stationId);
    }
    // Removed after the block, when the station window that was given these defaults is gone.
    defaults.remove(QStringLiteral("prefStartupMode"));
}
