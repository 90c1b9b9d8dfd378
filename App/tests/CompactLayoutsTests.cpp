/*
 * Checks the small shapes of the station window: the compact one with its overlay and the mini
 * strip with its bar. Static functions for texts, sizes and drag distance are tested with plain
 * values first. The window tests then change the size class, wait until the view and the process
 * agree on it, and only after that look at the overlay or bar, which exist in their own class
 * alone. Size class and picture side live in process-wide state, so CameraWindow starts without
 * remembered values and puts the class back at its end. The X11 tests compare Qt's geometry with
 * the window manager's and skip themselves on other platforms.
 */
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/Compact/CompactOverlay.h"
#include "CameraStation/Compact/LiveElapsedText.h"
#include "CameraStation/Compact/MiniStationBar.h"
#include "CameraStation/Compact/WindowMoveDrag.h"
#include "CameraStation/CompactStation.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/Window/CompactCloseButton.h"
#include "CameraStation/Window/FullStationLayout.h"
#include "CameraStation/Window/PreviewFitMath.h"
#include "CameraStation/Window/PreviewWindowFitter.h"
#include "CameraStation/Window/RecordControls.h"
#include "CameraStation/Window/StationToolbar.h"
#include "Shell/AppModeRouter.h"
#include "Common/StandardDefaults.h"
#include "Shell/StationWindow.h"

#include "StationSettle.h"
#include "StationWindowFixture.h"
#include "X11Session.h"

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <limits>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

constexpr auto full = StationSizeClass::full;
constexpr auto compact = StationSizeClass::compact;
constexpr auto mini = StationSizeClass::mini;

const QString kOnRightKey = QString::fromLatin1(CameraStationRootView::kMiniPictureOnRightKey);
const QString kAtBottomKey = QString::fromLatin1(CameraStationRootView::kMiniPictureAtBottomKey);
const QString kFullFrameKey = QString::fromLatin1(CompactStation::kLastFullFrameKey);

// The shared store, not a domain made for one test: what a window remembers here would reach the
// next one if CameraWindow did not name these keys to its base.
UserDefaults &defaults()
{
    return StandardDefaults::shared();
}

// The station window showing the Camera Station, as the application builds it,
// with no remembered picture side or full frame.
struct CameraWindow : StationWindowFixture {
    // The default frame is large enough for the full class. A test for another opening class
    // passes its own frame, such as 420 by 72 for a window that opens as mini.
    explicit CameraWindow(QRect frame = {120, 100, 640, 600})
        : StationWindowFixture(frame, {kOnRightKey, kAtBottomKey, kFullFrameKey})
    {
    }
    ~CameraWindow()
    {
        // The class the next window starts from, once this one is gone.
        station.reset();
        // The order matters: the window goes first, then what it left pending is waited for, and
        // the class is written last, so that nothing from the old window can change it afterwards.
        settle.wait();
        CompactStation::setCurrentSizeClass(full);
    }

    // The window has opened as the application opens it (its tool bar built
    // once, its first fit at rest); a resize before that would race with its opening.
    bool opened() const { return root && root->toolbar() && !root->toolbarRebuildPending() && fitted(); }
    // The class is kept both in the root view and in a process-wide value, and a change is
    // complete once the two agree. This says nothing about the window's size, which may still be
    // on its way, so tests that need a size wait for it as well.
    bool settledIn(StationSizeClass sizeClass) const
    {
        return root && root->sizeClassState() == sizeClass && CompactStation::currentSizeClass() == sizeClass;
    }
    // The live picture's frame in the window.
    QRect picture() const
    {
        // The picture is nested in the layout, so its position is mapped up to the station window.
        // The result can be compared directly with window edges, such as a left of 6.
        CameraPreviewView *view = root->stationLayout()->livePicture();
        return QRect(view->mapTo(station.get(), QPoint(0, 0)), view->size());
    }
    // Worked out from the window's present size, aspect and stacking, so the value changes while a
    // resize is running. Read it after the size has settled, or compare it again inside a wait.
    QSize expectedMiniPicture() const
    {
        return CameraStationRootView::miniPictureSize(station->geometry().size(), root->stationLayout()->aspect(),
                                                      root->miniStacked());
    }

};

void sendMouse(QWidget *target, QEvent::Type type, QPoint global, Qt::MouseButtons held)
{
    // A move event carries no button of its own; what is held down goes in the separate buttons
    // argument. For a release that argument must leave out the released button, so callers pass
    // NoButton there.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    // Delivered directly and at once: the target gets the event wherever the pointer really is,
    // and the effect can be checked on the next line.
    QCoreApplication::sendEvent(target, &event);
}

QStringList titles(QMenu *menu)
{
    QStringList result;
    // Separators have no useful text, so they appear as a dash and keep their place in a failure
    // message.
    for (QAction *action : menu->actions())
        result.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

} // namespace

TEST(CompactLayoutTexts, ReadyTextAndCaptionFollowTheStation)
{
    const QString ready = QStringLiteral("Ready to record");
    EXPECT_EQ(CameraStationRootView::miniReadyText(false, ready), QStringLiteral("Waiting for the camera"));
    EXPECT_EQ(CameraStationRootView::miniReadyText(true, ready), ready);

    struct Case {
        const char *status;
        std::optional<QString> jobs;
        // The height decides last. At 140 even a busy camera gets no caption, and at 150 it does,
        // so the limit lies above 140 and not above 150.
        int contentHeight;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {"Camera busy", std::nullopt, 140, std::nullopt}, // too low for a caption
        {"Camera busy", std::nullopt, 150, QStringLiteral("Camera busy")},
        {"Ready to record", std::nullopt, 300, std::nullopt},
        {"Ready to record", QStringLiteral("2 movies processing"), 300, QStringLiteral("2 movies processing")},
        {"", QStringLiteral("2 movies processing"), 150, QStringLiteral("2 movies processing")},
        {"", std::nullopt, 300, std::nullopt},
        {"Camera busy", QStringLiteral("2 movies processing"), 300, QStringLiteral("Camera busy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " at " + std::to_string(c.contentHeight));
        // The choice of text comes before the choice to show it. A status that is empty or equal
        // to the ready text says nothing new and gives way to the jobs line; any other status wins
        // over the jobs. Without either there is no caption.
        const auto caption = CameraStationRootView::compactCaption(QString::fromUtf8(c.status), ready, c.jobs);
        EXPECT_EQ(CameraStationRootView::shownCompactCaption(c.contentHeight, caption), c.shown);
    }
}

TEST(CompactLayoutTexts, TheMiniPictureIsSizedAndPlacedByTheLayout)
{
    struct AlignmentCase {
        StationSizeClass sizeClass;
        bool stacked, atBottom, onRight;
        Qt::Alignment alignment;
    };
    // When stacked, only atBottom counts, and side by side, only onRight: the first and third rows
    // set the other flag differently to show that it is ignored. Outside the mini class the
    // picture is centred whatever the flags say.
    const AlignmentCase alignments[] = {
        {mini, true, true, false, Qt::AlignHCenter | Qt::AlignBottom},
        {mini, true, false, true, Qt::AlignHCenter | Qt::AlignTop},
        {mini, false, true, true, Qt::AlignVCenter | Qt::AlignTrailing},
        {mini, false, false, false, Qt::AlignVCenter | Qt::AlignLeading},
        {compact, true, true, true, Qt::AlignCenter}, // stacking alone does not count
        {full, false, false, true, Qt::AlignCenter},
    };
    for (const AlignmentCase &c : alignments) {
        SCOPED_TRACE(rawValue(c.sizeClass).toStdString() + (c.stacked ? " stacked" : " side by side"));
        EXPECT_EQ(CameraStationRootView::miniPictureAlignment(c.sizeClass, c.stacked, c.atBottom, c.onRight), c.alignment);
    }

    const double wide = 16.0 / 9.0;
    // Side by side the height decides: 72 less 6 at top and bottom is 60, and 60 × 16 / 9 is
    // 106.7, rounded to 107. Stacked, the width decides: 200 less 12 is 188, and 188 × 9 / 16 is
    // 105.75, rounded to 106.
    EXPECT_EQ(CameraStationRootView::miniPictureSize({420, 72}, wide, false), QSize(107, 60));
    EXPECT_EQ(CameraStationRootView::miniPictureSize({200, 300}, wide, true), QSize(188, 106));
    // The width alone would again allow a height of 106, but in a window only 80 high the picture
    // has to shrink to 10 or less.
    EXPECT_LE(CameraStationRootView::miniPictureSize({200, 80}, wide, true).height(), 10);

    // Inside the area's padding; leading and trailing follow the writing direction.
    const QRect contents(6, 6, 408, 60);
    const FullStationLayout::MiniPicture right{{107, 60}, Qt::AlignVCenter | Qt::AlignTrailing};
    EXPECT_EQ(FullStationLayout::miniPictureRect(contents, right, Qt::LeftToRight), QRect(307, 6, 107, 60));
    EXPECT_EQ(FullStationLayout::miniPictureRect(contents, right, Qt::RightToLeft), QRect(6, 6, 107, 60));
    const FullStationLayout::MiniPicture bottom{{188, 106}, Qt::AlignHCenter | Qt::AlignBottom};
    // The bottom of these contents is at 6 + 288 = 294, and 294 − 106 gives the top, 188. The
    // picture is as wide as the contents, so centring leaves it at 6.
    EXPECT_EQ(FullStationLayout::miniPictureRect(QRect(6, 6, 188, 288), bottom, Qt::LeftToRight), QRect(6, 188, 188, 106));
}

TEST(WindowMoveDrag, MovesOnlyAfterThreePointsAndLeavesButtonsTheirClicks)
{
    // The distance is the straight line between the points, not the larger of the two offsets: 2
    // and 2 give 2.83, which is too short. Exactly 3 is enough, in either direction along an axis.
    EXPECT_FALSE(WindowMoveDrag::travelled({10, 10}, {12, 12})); // 2.83
    EXPECT_TRUE(WindowMoveDrag::travelled({10, 10}, {13, 10}));
    EXPECT_TRUE(WindowMoveDrag::travelled({10, 10}, {10, 7}));

    QWidget carrier;
    carrier.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("Start"), &carrier);
    auto *label = new QWidget(&carrier);
    label->setGeometry(100, 0, 100, 100);
    QList<QPoint> steps;
    int ends = 0;
    auto *drag = new WindowMoveDrag(&carrier, [&](QPoint mouse) { steps.append(mouse); }, [&] { ++ends; });

    // The press lands on a child that is not a button, and the carrier's drag must still see it.
    // The first move covers about 2.2, below the limit; the next covers about 11 and begins the
    // drag.
    sendMouse(label, QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton);
    sendMouse(label, QEvent::MouseMove, {502, 501}, Qt::LeftButton);
    EXPECT_TRUE(steps.isEmpty()) << "not yet a drag";
    sendMouse(label, QEvent::MouseMove, {510, 505}, Qt::LeftButton);
    sendMouse(label, QEvent::MouseMove, {530, 520}, Qt::LeftButton);
    EXPECT_TRUE(drag->isDragging());
    // The callback gets the mouse position on the screen, not an offset, and the step that starts
    // the drag is already reported. The short move before it is not made up for.
    EXPECT_EQ(steps, (QList<QPoint>{{510, 505}, {530, 520}}));
    sendMouse(label, QEvent::MouseButtonRelease, {530, 520}, Qt::NoButton);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(drag->isDragging());

    // A press on a button stays the button's.
    steps.clear();
    const QPoint onButton = button->mapToGlobal(button->rect().center());
    // The pointer travels 40 with the button held, far beyond the limit, and still no step is
    // reported. ends stays at 1 because a release without a drag is not the end of one.
    sendMouse(button, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    sendMouse(button, QEvent::MouseMove, onButton + QPoint(40, 0), Qt::LeftButton);
    sendMouse(button, QEvent::MouseButtonRelease, onButton + QPoint(40, 0), Qt::NoButton);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(ends, 1);
}

TEST(CompactLayouts, TheCompactWindowShowsTheOverlayAndItsFullSizeButtonGrowsIt)
{
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.opened(); }));
    EXPECT_FALSE(window.root->compactOverlay()) << "only in the compact class";
    // Taken once the window is at rest. A frame read during the opening fit would not be the one
    // the window returns to at the end.
    const QRect fullFrame = window.station->geometry();

    CompactStation::shrinkToCompact(window.station.get());
    ASSERT_TRUE(waitFor([&] { return window.settledIn(compact); }));
    CompactOverlay *overlay = window.root->compactOverlay();
    ASSERT_TRUE(overlay);
    // The overlay exists before it is laid out. Waiting until it is visible and covers the video
    // area makes the geometry checks below meaningful.
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible() && overlay->size() == window.root->stationLayout()->videoArea()->size(); }));
    EXPECT_FALSE(window.root->toolbar()->isVisible());
    EXPECT_FALSE(window.root->miniBar());

    // Corner buttons, pill and record controls.
    EXPECT_EQ(overlay->closeButton()->sizeHint(), QSize(22, 22));
    EXPECT_EQ(overlay->fullButton()->size(), QSize(22, 22));
    EXPECT_EQ(overlay->fullButton()->toolTip(), QStringLiteral("Full (Window ▸ Full, Ctrl+Shift+C)"));
    // The pill's position is mapped into the overlay first, because geometry() is relative to a
    // widget's own parent. The check is that the close button ends before the pill begins.
    EXPECT_LT(overlay->closeButton()->geometry().right(), overlay->statusPill()->mapTo(overlay, QPoint(0, 0)).x());
    EXPECT_TRUE(overlay->recordControls()->isVisible());
    CaptureController &capture = window.root->model().capture();
    // The expected text is worked out from the session's present state and not written down, so
    // the test holds whether or not a camera session is running. The dot and the caption below are
    // derived in the same way.
    const QString ready = CameraStationRootView::miniReadyText(
        capture.isSessionRunning(), CameraStationModel::systemReadyMessage(window.root->model().defaults()));
    EXPECT_EQ(overlay->readyText(), ready);
    EXPECT_EQ(overlay->statusPill()->toolTip(), ready);
    EXPECT_EQ(overlay->dot(), CompactOverlay::dotFor(capture.isRecording(), capture.isSessionRunning()));
    EXPECT_TRUE(overlay->readyLabel()->isVisible());
    EXPECT_FALSE(overlay->elapsedText()->isVisible());
    const auto caption = CameraStationRootView::shownCompactCaption(
        window.root->height(), CameraStationRootView::compactCaption(window.root->model().statusText(),
                                                                     CameraStationModel::systemReadyMessage(window.root->model().defaults()),
                                                                     RecordingJobs::shared().statusLine()));
    EXPECT_EQ(overlay->caption(), caption);
    EXPECT_EQ(overlay->captionLine()->isVisible(), caption.has_value());
    EXPECT_EQ(CompactOverlay::dotColor(CompactOverlay::Dot::recording), QColor(255, 59, 48));
    EXPECT_NE(CompactOverlay::dotColor(CompactOverlay::Dot::running), CompactOverlay::dotColor(CompactOverlay::Dot::idle));

    // The overlay carries the station menu of the compact class.
    const auto shownMenu = [&]() -> QMenu * {
        for (QMenu *menu : window.root->findChildren<QMenu *>(QStringLiteral("stationMenu")))
            if (menu->isVisible())
                return menu;
        return nullptr;
    };
    const QPoint inside = overlay->rect().center();
    // A context menu event needs both positions: the one inside the overlay and the same point on
    // the screen.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, overlay->mapToGlobal(inside));
    QCoreApplication::sendEvent(overlay, &rightClick);
    ASSERT_TRUE(waitFor([&] { return shownMenu() != nullptr; }));
    EXPECT_TRUE(titles(shownMenu()).contains(QStringLiteral("Mini"))) << titles(shownMenu()).join(' ').toStdString();
    shownMenu()->close();

    // The overlay belongs to the compact class and is gone once the window is full again, so the
    // pointer taken above must not be used after this wait.
    overlay->fullButton()->click();
    ASSERT_TRUE(waitFor([&] { return window.settledIn(full) && window.station->geometry() == fullFrame; }))
        << "back to the frame it had";
    EXPECT_FALSE(window.root->compactOverlay());
    EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                    .contains(QStringLiteral("Compact station: window back to full size %1×%2 (compact window's full-size button)")
                                  .arg(fullFrame.width())
                                  .arg(fullFrame.height())))
        << log.messages(QStringLiteral("camera")).join('\n').toStdString();
}

TEST(CompactLayouts, DraggingTheOverlayMovesTheWindow)
{
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.opened(); }));
    CompactStation::shrinkToCompact(window.station.get());
    ASSERT_TRUE(waitFor([&] { return window.settledIn(compact) && window.root->compactOverlay(); }));
    CompactOverlay *overlay = window.root->compactOverlay();
    // Dragged once the window's own moves are over.
    ASSERT_TRUE(waitFor([&] {
        return overlay->isVisible() && window.station->size() == CompactStation::kCompactSize &&
               !CompactStation::isResizing(window.station.get()) && !window.root->fitter()->isAnimating();
    }));
    // Read only after the resize and the fitter have come to rest. Any movement of the window's
    // own would otherwise be mistaken for part of the drag.
    const QPoint origin = window.station->geometry().topLeft();

    const QPoint grab = origin + QPoint(150, 90);
    sendMouse(overlay, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // One step right and one down is a distance of 1.4, below the limit of 3, so the window is not
    // taken hold of yet.
    sendMouse(overlay, QEvent::MouseMove, grab + QPoint(1, 1), Qt::LeftButton);
    EXPECT_FALSE(window.root->moveGrab());
    sendMouse(overlay, QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    // The first step takes hold where the mouse is; the window follows from there.
    ASSERT_TRUE(window.root->moveGrab());
    // The hold is the mouse's place within the window at the first real step, not at the press:
    // 150 + 40 and 90 + 25.
    EXPECT_EQ(*window.root->moveGrab(), QPoint(190, 115));
    sendMouse(overlay, QEvent::MouseMove, grab + QPoint(70, 35), Qt::LeftButton);
    // With the hold at (190, 115) and the mouse now at origin + (220, 125), the window's corner
    // has to be at origin + (30, 10). The 40 by 25 covered before the hold does not move the
    // window, so it does not jump.
    ASSERT_TRUE(waitFor([&] { return window.station->geometry().topLeft() == origin + QPoint(30, 10); }, 3s))
        << window.station->x() << "," << window.station->y() << " from " << origin.x() << "," << origin.y();
    sendMouse(overlay, QEvent::MouseButtonRelease, grab + QPoint(70, 35), Qt::NoButton);
    EXPECT_FALSE(window.root->moveGrab());
    EXPECT_EQ(window.station->size(), CompactStation::kCompactSize);
}

TEST(CompactLayouts, TheMiniWindowPlacesThePictureAndSwapsItsSide)
{
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.opened(); }));
    CompactStation::shrinkToMini(window.station.get());
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.station->size() == CompactStation::kMiniSize; }))
        << "class " << int(window.root->sizeClassState()) << " size " << window.station->width() << "×"
        << window.station->height();
    MiniStationBar *bar = window.root->miniBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(window.root->compactOverlay());
    EXPECT_FALSE(window.root->miniStacked());
    ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->size() == window.station->size(); }));

    // Side by side, picture on the left, 6 from the edges.
    const QSize picture = window.expectedMiniPicture();
    ASSERT_TRUE(waitFor([&] { return window.picture().size() == picture && window.picture().left() == 6; }))
        << window.picture().x() << "," << window.picture().y() << " " << window.picture().width() << "×"
        << window.picture().height();
    // The picture is centred over the height. In a strip 72 high, a picture 60 high runs from 6 to
    // 65, and both centres come to 35.
    EXPECT_EQ(window.picture().center().y(), QRect(QPoint(0, 0), window.station->size()).center().y());
    EXPECT_EQ(bar->arrangement().thumbnailWidth, picture.width());
    EXPECT_EQ(bar->arrangement().thumbnailHeight, picture.height());
    EXPECT_FALSE(bar->arrangement().pictureOnRight);
    EXPECT_EQ(bar->arrangement().readyText,
              CameraStationRootView::miniReadyText(window.root->model().capture().isSessionRunning(),
                                                   CameraStationModel::systemReadyMessage(window.root->model().defaults())));

    // The corner close button learns where the picture is.
    QRect reported;
    // Connected only now, after the first placement, so reported stays empty until the picture
    // next changes its place. The later comparisons therefore show that the swaps themselves are
    // announced.
    QObject::connect(window.root->stationLayout(), &FullStationLayout::videoRectChanged, window.root,
                     [&](QRect rect) { reported = rect; });

    // The station menu's picture item swaps; the side is remembered.
    std::unique_ptr<QMenu> menu(window.root->makeStationMenu(nullptr));
    QAction *item = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Picture on Right"))
            item = action;
    ASSERT_TRUE(item) << titles(menu.get()).join(' ').toStdString();
    item->trigger();
    EXPECT_TRUE(window.root->miniPictureOnRight());
    // The new side is stored at once, while the picture is still crossing. Only the position and
    // the end of the crossing have to be waited for.
    EXPECT_TRUE(window.root->miniSwapCrossing());
    EXPECT_TRUE(bar->arrangement().crossing);
    EXPECT_TRUE(defaults().boolValue(kOnRightKey, false));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Mini strip: picture on the right")));
    // QRect::right() is the last pixel inside the rectangle, so a gap of 6 gives width − 7. In a
    // strip 420 wide, a picture 107 wide starts at 307 and ends at 413.
    ASSERT_TRUE(waitFor([&] { return window.picture().right() == window.station->width() - 7; }))
        << "picture on the right, 6 from the edge";
    ASSERT_TRUE(waitFor([&] { return !window.root->miniSwapCrossing() && !bar->arrangement().crossing; }));
    EXPECT_EQ(reported, window.picture());

    // A double-click on the picture's end of the bar swaps back.
    const QPoint onPicture = bar->pictureArea()->rect().center();
    // Sent to the bar's picture area itself, as that is the part that answers a double-click with
    // a swap.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(onPicture), QPointF(bar->pictureArea()->mapToGlobal(onPicture)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->pictureArea(), &doubleClick);
    EXPECT_FALSE(window.root->miniPictureOnRight());
    ASSERT_TRUE(waitFor([&] { return window.picture().left() == 6 && reported == window.picture(); }));
    // Puts the picture back on the right and lets the crossing end, so the two quick swaps below
    // start from a known side with no crossing under way.
    window.root->swapMiniPicture();
    ASSERT_TRUE(waitFor([&] { return !window.root->miniSwapCrossing(); }));

    // Two swaps within the crossing time: both flips count, the first's end clears the crossing.
    QElapsedTimer clock;
    clock.start();
    // The picture starts on the right, so the first swap turns it left and the second right again.
    // The second must not be dropped because a crossing is already running.
    window.root->swapMiniPicture();
    window.root->swapMiniPicture();
    EXPECT_TRUE(window.root->miniPictureOnRight());
    EXPECT_TRUE(defaults().boolValue(kOnRightKey, false));
    // Left was logged for the double-click and for the first quick swap; the other swaps went to
    // the right.
    EXPECT_EQ(log.messages(QStringLiteral("camera")).count(QStringLiteral("Mini strip: picture on the left")), 2)
        << "the double-click's and the first of the two";
    ASSERT_TRUE(waitFor([&] { return !window.root->miniSwapCrossing(); }));
    // The crossing may not end as soon as the second swap arrives: it lasts its full time from the
    // first. The 5 milliseconds allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), CameraStationRootView::kSwapCrossing.count() - 5);
}

TEST(CompactLayouts, AShrinkWhoseLastStepLandsBeforeTheChromeGoesStillEndsAtItsSize)
{
    // On a busy machine the resize animation can take its last step while the
    // full chrome (tool bar, menu bar) still holds the window's minimum height:
    // that step is clamped, and the window must still end at the mini size.
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.opened(); }));
    CompactStation::shrinkToMini(window.station.get());
    // Looked up right after the shrink, with no wait between, because the animation has to be
    // caught before the full chrome is taken away.
    auto *resize = window.station->findChild<QPropertyAnimation *>(QStringLiteral("compactStationResize"),
                                                                   Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(resize);
    // Jumping to the end makes the last step happen now, while the minimum height still holds. The
    // wait below then depends on the window correcting its size after the chrome has gone.
    resize->setCurrentTime(resize->duration());
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.station->size() == CompactStation::kMiniSize; }))
        << "class " << int(window.root->sizeClassState()) << " size " << window.station->width() << "×"
        << window.station->height();
}

TEST(CompactLayouts, AStackedMiniWindowGetsItsHeightRuleAndPictureEnd)
{
    LogCapture log;
    CameraWindow window;
    ASSERT_TRUE(waitFor([&] { return window.opened(); }));
    // Narrow and tall is what makes a mini window stacked. Nothing is asked of CompactStation
    // here: the class has to follow from the size alone.
    window.station->resize(200, 300);
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.root->miniStacked(); }));
    ASSERT_TRUE(waitFor([&] { return window.root->fitter()->hasHeightForWidth(); }));
    // The fitter, on while the record view shows, gives the stacked strip the
    // picture's height plus the controls'.
    EXPECT_TRUE(window.root->fitter()->isActive());
    // The height depends on the width the frame has at that moment, so both are read from the same
    // frame. Comparing with a number worked out beforehand would fail if the width changed on the
    // way.
    const auto ruled = [&] {
        const QRect frame = PreviewWindowFitter::currentFrame(window.station.get());
        return frame.height() == PreviewFitMath::stackedMiniHeight(frame.width(), window.root->stationLayout()->aspect());
    };
    ASSERT_TRUE(waitFor(ruled)) << window.station->frameGeometry().height();
    EXPECT_TRUE(window.settledIn(mini) && window.root->miniStacked());
    ASSERT_TRUE(window.root->miniBar());
    EXPECT_TRUE(window.root->miniBar()->arrangement().stacked);

    // The picture at the top, then swapped to the bottom end.
    ASSERT_TRUE(waitFor([&] { return window.picture().top() == 6 && window.picture().size() == window.expectedMiniPicture(); }));
    std::unique_ptr<QMenu> menu(window.root->makeStationMenu(nullptr));
    EXPECT_TRUE(titles(menu.get()).contains(QStringLiteral("Picture on Bottom"))) << titles(menu.get()).join(' ').toStdString();
    window.root->swapMiniPicture();
    EXPECT_TRUE(window.root->miniPictureAtBottom());
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Mini (stacked): picture at the bottom")));
    EXPECT_TRUE(defaults().boolValue(kAtBottomKey, false));
    ASSERT_TRUE(waitFor([&] {
        // QRect::bottom() is the last row inside, so a gap of 6 below the picture gives height −
        // 7. The size is compared in the same wait because it too may still be changing.
        return window.picture().bottom() == window.station->height() - 7 &&
               window.picture().size() == window.expectedMiniPicture();
    }));

    // Side by side again: no height rule, and the rule did not pull the strip back on its way.
    CompactStation::shrinkToMini(window.station.get());
    // The rule has to be off before the strip reaches its size. If it stayed on, the fitter would
    // pull the flat strip back to the height it wants for a stacked one.
    ASSERT_TRUE(waitFor([&] { return !window.root->miniStacked() && !window.root->fitter()->hasHeightForWidth(); }));
    ASSERT_TRUE(waitFor([&] { return window.station->size() == CompactStation::kMiniSize; }));
    EXPECT_TRUE(window.settledIn(mini));
    // Settled: the fitter leaves the strip alone.
    ASSERT_TRUE(waitFor([&] { return !window.root->fitter()->isAnimating() && !CompactStation::isResizing(window.station.get()); }));
    EXPECT_EQ(window.station->size(), CompactStation::kMiniSize);
}

TEST(CompactLayouts, AWindowThatOpensSmallIsClassifiedWithoutAnimation)
{
    CameraWindow window(QRect(80, 80, 420, 72));
    ASSERT_TRUE(window.root);
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.root->miniBar(); }));
    // A fade would leave a graphics effect on the bar, so its absence shows that the bar was put
    // up directly.
    EXPECT_FALSE(window.root->miniBar()->graphicsEffect()) << "no fade at the opening";
    EXPECT_EQ(window.root->windowFrameSize(), QSize(420, 72));
}

namespace {

std::string rectText(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Where the window manager keeps the window: the client area's origin on the
// root window and the frame it draws around it (left, right, top, bottom).
struct ManagedPlace {
    QPoint clientOrigin;
    std::vector<quint32> extents;
};

ManagedPlace managedPlace(const X11 &x11, const QWidget &window)
{
    // Callers must be on the xcb platform, since nativeInterface returns null on others; the tests
    // below skip before they get here.
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = native->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window manager may put the client inside a frame window of its own, so the position is
    // asked for relative to the root window. The server allocates nothing here for Qt to free: an
    // xcb reply is released with free, hence the deleter.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, xcb_window_t(window.winId()), root, 0, 0),
                                        nullptr),
        &std::free);
    ManagedPlace place;
    // Without a reply the origin stays at (0, 0). The extents are asked for separately and are
    // empty when the property is missing.
    if (reply)
        place.clientOrigin = QPoint(reply->dst_x, reply->dst_y);
    place.extents = x11.property(xcb_window_t(window.winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    return place;
}

// The frame on screen as the window manager has it.
QRect managedFrame(const X11 &x11, const QWidget &window)
{
    const ManagedPlace place = managedPlace(x11, window);
    // An empty rectangle stands for "not framed yet". It equals no real frame, so the waits that
    // compare the two simply go on.
    if (place.extents.size() != 4)
        return {};
    const QRect client(place.clientOrigin, window.size());
    // The extents come as left, right, top, bottom, while adjusted takes left, top, right, bottom,
    // hence the order 0, 2, 1, 3. With extents 2, 2, 20, 2 a client of 640 by 600 at (200, 60)
    // gives a frame of 644 by 622 at (198, 40).
    return client.adjusted(-int(place.extents[0]), -int(place.extents[2]), int(place.extents[1]), int(place.extents[3]));
}

// A title bar shows as a top extent above 0. False can mean a window without one or a window
// manager that has not answered yet, so a wait for false should also check the size or class.
bool decorated(const X11 &x11, const QWidget &window)
{
    const auto extents = managedPlace(x11, window).extents;
    return extents.size() == 4 && extents[2] > 0;
}

} // namespace

// The window manager's answers (map, configure, frame extents) come when a
// loaded two-core sanitizer run gets to them: each wait ends as soon as its
// condition holds, and only a window manager that never answers reaches this.
constexpr auto kWindowManagerWait = 90s;

// Run by the "QuilVideoAppOnX11" test under Xvfb with openbox (run-on-x11.sh).
TEST(CompactLayoutsOnX11, TheStationShrinksToCompactAndMiniAndGrowsBackInPlace)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    X11 x11;
    ASSERT_TRUE(x11.available());
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, kWindowManagerWait));
    // High enough on the 800-pixel screen that the fitted full window, taller
    // than asked, stays whole on it: growing back keeps a window on screen.
    CameraWindow window(QRect(200, 60, 640, 600));
    ASSERT_TRUE(window.root);
    StationWindow &station = *window.station;
    ASSERT_TRUE(waitFor([&] { return decorated(x11, station) && window.root->toolbar() && !window.root->toolbarRebuildPending(); }, kWindowManagerWait));
    // Full and placed: the window manager's frame and ours agree.
    ASSERT_TRUE(waitFor([&] { return managedFrame(x11, station) == station.frameGeometry() && station.frameGeometry().width() > station.width(); }, kWindowManagerWait))
        << "window manager: " << managedFrame(x11, station).x() << "," << managedFrame(x11, station).y();
    ASSERT_TRUE(window.settledIn(full));
    // The fitter has shaped the full window to the picture.
    ASSERT_TRUE(waitFor([&] {
        PreviewWindowFitter *fitter = window.root->fitter();
        // Not animating is not enough, because a fit may not have begun. The frame must also have
        // the size the fitter last asked for.
        return !fitter->isAnimating() && fitter->fittedWindowSize() == PreviewWindowFitter::currentFrame(&station).size();
    }, kWindowManagerWait));
    // The window manager has framed the fitted window, and Qt knows its frame.
    ASSERT_TRUE(waitFor([&] { return managedFrame(x11, station) == station.frameGeometry(); }, kWindowManagerWait));
    // Two rectangles are kept: the client area, which growing back restores, and the frame around
    // it, which shows that the window is in the same place on screen.
    const QRect fullFrame = station.geometry();
    const QRect fullOnScreen = station.frameGeometry();

    // Compact, as the station menu does it.
    CompactStation::shrinkToCompact(&station);
    ASSERT_TRUE(waitFor([&] { return window.settledIn(compact) && window.root->compactOverlay(); }, kWindowManagerWait));
    // Class, title bar and size change at different times, and the window manager has a part in
    // two of them, so they are waited for after the class has settled.
    ASSERT_TRUE(waitFor([&] { return !decorated(x11, station) && station.size() == CompactStation::kCompactSize; }, kWindowManagerWait));
    CompactOverlay *overlay = window.root->compactOverlay();
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible() && overlay->size() == window.root->stationLayout()->videoArea()->size(); }, kWindowManagerWait));
    EXPECT_TRUE(overlay->fullButton()->isVisible());
    EXPECT_TRUE(overlay->closeButton()->isVisible());
    EXPECT_TRUE(overlay->recordControls()->isVisible());
    EXPECT_FALSE(window.root->miniBar());
    ASSERT_TRUE(waitFor([&] { return managedFrame(x11, station) == station.frameGeometry(); }, kWindowManagerWait))
        << "window manager " << rectText(managedFrame(x11, station)) << " Qt " << rectText(station.frameGeometry());
    // Kept to compare with after the step from compact to mini, which must not overwrite the full
    // frame with the compact one.
    const QString saved = defaults().stringValue(kFullFrameKey);
    EXPECT_FALSE(saved.isEmpty()) << "the full frame is remembered on the way down";

    // Mini.
    CompactStation::shrinkToMini(&station);
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.root->miniBar() && station.size() == CompactStation::kMiniSize; }, kWindowManagerWait));
    EXPECT_FALSE(window.root->compactOverlay());
    MiniStationBar *bar = window.root->miniBar();
    ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->size() == station.size(); }, kWindowManagerWait));
    ASSERT_TRUE(waitFor([&] { return window.picture().size() == window.expectedMiniPicture() && window.picture().left() == 6; }, kWindowManagerWait))
        << window.picture().width() << "×" << window.picture().height();
    EXPECT_EQ(window.expectedMiniPicture(), CameraStationRootView::miniPictureSize(CompactStation::kMiniSize, window.root->stationLayout()->aspect(), false));
    EXPECT_EQ(defaults().stringValue(kFullFrameKey), saved) << "only leaving full saves the frame";
    ASSERT_TRUE(waitFor([&] { return managedFrame(x11, station) == station.frameGeometry(); }, kWindowManagerWait));

    // Back to full at the saved frame, in the same place on screen.
    ASSERT_TRUE(CompactStation::growToFull(QStringLiteral("test")));
    ASSERT_TRUE(waitFor([&] { return window.settledIn(full) && decorated(x11, station); }, kWindowManagerWait));
    ASSERT_TRUE(waitFor([&] { return station.geometry() == fullFrame; }, kWindowManagerWait))
        << station.geometry().x() << "," << station.geometry().y() << " " << station.width() << "×" << station.height()
        << " against " << fullFrame.x() << "," << fullFrame.y() << " " << fullFrame.width() << "×" << fullFrame.height()
        << " saved " << saved.toStdString();
    // On screen the window manager's frame is where it was before. Qt's own
    // idea of the frame is not compared: it may keep the frameless margins of
    // the compact shapes for a while after the title bar comes back.
    ASSERT_TRUE(waitFor([&] { return managedFrame(x11, station) == fullOnScreen && station.geometry() == fullFrame; }, kWindowManagerWait))
        << "window manager " << rectText(managedFrame(x11, station)) << " Qt " << rectText(station.frameGeometry())
        << " on the way down " << rectText(fullOnScreen);
    EXPECT_FALSE(window.root->miniBar());
    EXPECT_FALSE(window.root->compactOverlay());
    EXPECT_TRUE(window.root->toolbar() && window.root->toolbar()->isVisible());
}



// Run by the "QuilVideoAppOnX11" test under Xvfb with openbox (run-on-x11.sh).
TEST(CompactLayoutsOnX11, AStackedMiniWindowTakesTheRuleHeightOnceItsTitleBarIsGone)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    X11 x11;
    ASSERT_TRUE(x11.available());
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, 10s));
    CameraWindow window(QRect(200, 150, 640, 600));
    ASSERT_TRUE(window.root);
    StationWindow &station = *window.station;
    ASSERT_TRUE(waitFor([&] { return decorated(x11, station) && window.opened(); }, 10s));
    ASSERT_TRUE(window.root->fitter()->isActive());

    // Narrow and tall: the stacked mini strip, which loses its title bar. On
    // its way down the window never overshoots the rule's height.
    struct LowestHeight : QObject {
        // Starts at the largest int, so the first resize event replaces it. The filter passes the
        // event on by returning the base result and only looks at it.
        int lowest = std::numeric_limits<int>::max();
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                lowest = std::min(lowest, static_cast<QResizeEvent *>(event)->size().height());
            return QObject::eventFilter(watched, event);
        }
    } heights;
    // Installed before the resize, so that the heights passed on the way down are recorded and not
    // just the last one.
    station.installEventFilter(&heights);
    station.resize(200, 300);
    ASSERT_TRUE(waitFor([&] { return window.settledIn(mini) && window.root->miniStacked() && !decorated(x11, station); }, 10s));
    const auto ruled = [&] {
        const QRect onScreen = managedFrame(x11, station);
        // The frame on screen having the client's size means that no title bar or border is left.
        // Only then do the window manager's height and the rule's height describe the same thing.
        return !window.root->fitter()->isAnimating() && onScreen.size() == station.size() &&
               onScreen.height() == PreviewFitMath::stackedMiniHeight(onScreen.width(), window.root->stationLayout()->aspect());
    };
    ASSERT_TRUE(waitFor(ruled, 10s)) << "window manager: " << managedFrame(x11, station).width() << "×"
                                     << managedFrame(x11, station).height();
    const int ruleHeight = PreviewFitMath::stackedMiniHeight(200, window.root->stationLayout()->aspect());
    EXPECT_EQ(station.height(), ruleHeight);
    // The window starts from 300 and may come down to the rule's height but not below it. With a
    // title bar of 20, a fit that still allowed for it would ask for a client 20 lower, and a
    // later correction would hide that from the check on the final height.
    EXPECT_EQ(heights.lowest, ruleHeight) << "a fit counted the title bar that had gone";
    station.removeEventFilter(&heights);
    EXPECT_TRUE(window.settledIn(mini) && window.root->miniStacked());
}
