/*
 * Drives a LiveResize attached to a shown widget and counts its willStart and didEnd signals. A
 * resize opens a live resize only while a mouse button is held and own resizes are not announced.
 * Further resizes join the open one, and the button's release closes it.
 */
#include <QuilPlatform/LiveResize.h>

#include <QuilTestSupport/WaitFor.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

TEST(LiveResize, ResizeWithAButtonHeldStartsItReleaseEndsIt)
{
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    window.show();
    // The mouse events below go to the QWindow, which exists only once the widget has a native
    // window, so both conditions are awaited.
    ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.windowHandle(); }));
    LiveResize live(&window);
    QSignalSpy started(&live, &LiveResize::willStart);
    QSignalSpy ended(&live, &LiveResize::didEnd);

    // Without a button held, a resize is no live resize.
    window.resize(380, 280);
    ASSERT_TRUE(waitFor([&] { return window.size() == QSize(380, 280); }));
    EXPECT_EQ(started.count(), 0);

    // The application's own resizes never start one, button or not.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(370, 270));
    live.setOwnResizes(true);
    window.resize(360, 260);
    ASSERT_TRUE(waitFor([&] { return window.size() == QSize(360, 260); }));
    EXPECT_EQ(started.count(), 0);
    live.setOwnResizes(false);

    // The button pressed above is still down and own resizes are off again, so this resize counts
    // as the user's.
    window.resize(340, 240);
    ASSERT_TRUE(waitFor([&] { return started.count() == 1; }));
    EXPECT_TRUE(live.isActive());
    window.resize(320, 220); // the same drag
    ASSERT_TRUE(waitFor([&] { return window.size() == QSize(320, 220); }));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(ended.count(), 0);

    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(310, 210));
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_FALSE(live.isActive());
}

} // namespace
