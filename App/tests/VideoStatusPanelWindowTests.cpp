#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Edge = VideoStatusPanelResize::Edge;

namespace {

// The content under the panel's own event handling: counts what reaches it.
class Content : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

struct Panel {
    Panel()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new Content(&window);
        layout->addWidget(content);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        EXPECT_TRUE(waitFor([&] { return window.isVisible() && window.geometry().topLeft() == QPoint(100, 100); }));
    }
    // Presses and moves by screen point, as the mouse does.
    void press(QPoint screenPoint, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(content, Qt::LeftButton, keys, content->mapFromGlobal(screenPoint));
    }
    // The second press of a double-click, as the window system delivers it.
    void doubleClick(QPoint screenPoint)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(content->mapFromGlobal(screenPoint)),
                          QPointF(screenPoint), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(content, &event);
    }
    void moveTo(QPoint screenPoint) { QTest::mouseMove(content, content->mapFromGlobal(screenPoint)); }
    void release(QPoint screenPoint)
    {
        QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFromGlobal(screenPoint));
    }

    VideoStatusPanelWindow window;
    Content *content = nullptr;
};

} // namespace

TEST(VideoStatusPanelWindow, TheResizeEdgeIsTheCornerOrAThinStripAlongTheRightAndBottom)
{
    struct Case {
        QPointF point;
        std::optional<Edge> edge;
    };
    const QSizeF size(300, 200);
    const Case cases[] = {
        {{290, 190}, Edge::corner}, // 10 left of and 10 above the corner
        {{286, 186}, Edge::corner},
        {{290, 100}, std::nullopt}, // 10 left of the right edge, higher up
        {{297, 100}, Edge::right},
        {{100, 197}, Edge::bottom},
        {{150, 100}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoStatusPanelResize::edgeAt(c.point, size), c.edge) << c.point.x() << "," << c.point.y();
}

TEST(VideoStatusPanelWindow, CtrlDragOnTheCornerResizesDownToTheMinimumWithTheTopLeftFixed)
{
    Panel p;
    QList<QSizeF> dragged;
    int ended = 0;
    p.window.onResizeDrag = [&](QSizeF size) { dragged.append(size); };
    p.window.onResizeEnded = [&] { ++ended; };

    p.press({390, 290}, Qt::ControlModifier);
    ASSERT_TRUE(p.window.isResizing());
    EXPECT_EQ(p.window.shownResizeCursor(), Edge::corner);
    EXPECT_TRUE(p.window.isResizeHintArmed()) << "armed for as long as the resize runs";
    p.moveTo({410, 300});
    EXPECT_EQ(p.window.geometry(), QRect(100, 100, 320, 210));
    // Far up and left: held at 120 x 60 without a live minimum.
    p.moveTo({110, 110});
    EXPECT_EQ(p.window.geometry(), QRect(100, 100, 120, 60));
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(dragged.back(), QSizeF(120, 60));
    // The same frame again changes nothing and tells nobody.
    p.moveTo({100, 100});
    EXPECT_EQ(dragged.size(), 2);

    p.release({100, 100});
    EXPECT_FALSE(p.window.isResizing());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(p.content->releases, 0) << "the release ending a resize is the panel's";
    EXPECT_EQ(p.content->presses, 0);
}

TEST(VideoStatusPanelWindow, AResizeStopsAtTheScreenAndAtTheLiveMinimum)
{
    Panel p;
    p.window.liveMinSize = [] { return QSizeF(154, 83); };
    const QRect visible = p.window.screen()->availableGeometry();

    p.press({395, 295}, Qt::ControlModifier);
    p.moveTo({visible.right() + 500, 300});
    EXPECT_EQ(p.window.geometry().right(), visible.right());
    EXPECT_EQ(p.window.geometry().topLeft(), QPoint(100, 100));
    p.moveTo({0, 0});
    EXPECT_EQ(p.window.geometry(), QRect(100, 100, 154, 83));
    p.release({0, 0});
}

TEST(VideoStatusPanelWindow, ThePanelIsDraggedByItsBackgroundButNotByItsControls)
{
    Panel p;
    p.window.setControlFrame(QStringLiteral("record"), QRectF(200, 20, 80, 30));

    // A Ctrl-press away from the edges drags too.
    p.press({150, 150}, Qt::ControlModifier);
    EXPECT_TRUE(p.window.isDragging());
    p.moveTo({180, 170});
    EXPECT_EQ(p.window.pos(), QPoint(130, 120));
    p.release({180, 170});
    EXPECT_FALSE(p.window.isDragging());
    EXPECT_EQ(p.content->presses, 0);
    EXPECT_EQ(p.content->releases, 0) << "the release ending a drag is the panel's";

    // On a control (4 points of margin count): the control gets the click and nothing moves.
    p.press({130 + 197, 120 + 17});
    EXPECT_FALSE(p.window.isDragging());
    p.release({130 + 197, 120 + 17});
    EXPECT_EQ(p.content->presses, 1);
    EXPECT_EQ(p.content->releases, 1);
    EXPECT_EQ(p.window.pos(), QPoint(130, 120));

    // Meta+Ctrl belongs to the view: neither a resize nor a drag.
    p.press({130 + 295, 120 + 195}, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_FALSE(p.window.isResizing());
    EXPECT_FALSE(p.window.isDragging());
    EXPECT_EQ(p.content->presses, 2);
}

TEST(VideoStatusPanelWindow, ADoubleClickOnTheViewfinderRunsItsActionAndMovesNothing)
{
    Panel p;
    int doubleClicks = 0;
    p.window.onViewfinderDoubleClick = [&] { ++doubleClicks; };
    p.window.setViewfinderFrame(QRectF(8, 100, 200, 90));

    p.doubleClick({150, 250});
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(p.window.isDragging());
    EXPECT_EQ(p.window.pos(), QPoint(100, 100));

    // Elsewhere the second press starts a drag like any other.
    p.doubleClick({350, 120});
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_TRUE(p.window.isDragging());
}
