// The Video Status panel resized by the operator (Ctrl-drag on its corner or
// edges), scaled back to its actual size, and its context menu, on a real
// panel of a real station model.
#include "StationFixture.h"

#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"
#include "CameraStation/StatusPanel/VideoStatusPanelController.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "CameraStation/StatusPanel/VideoStatusViewfinder.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace quil;
using namespace quil::test;

namespace {

// The tests also write these settings through StationFixture::set with the names spelled out, so a
// renamed key has to change in both places.
const QString kScaleKey = QStringLiteral("prefStatusPanelScale");
const QString kShownKey = QStringLiteral("prefStatusViewfinderShown");
const QString kPositionKey = QStringLiteral("prefStatusViewfinderPosition");

// The window around a card: whole pixels, never smaller.
QSize wholePixels(QSizeF card)
{
    // Taking 1e-9 off before rounding up absorbs the noise of scaling: 280.0000000001 stays 280
    // instead of becoming 281, while 373.3 still becomes 374.
    return QSize(int(std::ceil(card.width() - 1e-9)), int(std::ceil(card.height() - 1e-9)));
}

// A station's panel on screen, fitted and with its viewfinder at rest.
struct Panel {
    // `prepare` stores settings before the controller is built, so that the panel comes up with
    // them instead of changing to them afterwards.
    explicit Panel(const std::function<void(StationFixture &)> &prepare = {})
    {
        if (prepare)
            prepare(s);
        controller = std::make_unique<VideoStatusPanelController>(*s.model);
        window = controller->panel();
        fitter = controller->fitter();
        controller->show();
        // A constructor cannot use the ASSERT macros, which return from the function. The wait
        // therefore tests `view` itself, and a missing view ends in a reported failure instead of
        // a null dereference.
        view = window->findChild<VideoStatusPanelView *>();
        EXPECT_TRUE(view);
        EXPECT_TRUE(waitFor([&] { return view && atRest(); })) << (view ? describe() : "");
    }

    // Fitted, nothing moving, the window exactly around the card.
    bool atRest() const
    {
        // The setting has to agree with what is on screen. With the setting on and the slot open
        // but the picture still tucked, this compares true with false, so the panel is not at
        // rest.
        const bool viewfinderSettled = view->viewfinderShown() == (view->slotOpen() && !view->tucked());
        // Both the view and the fitter keep a live-resize flag, and both must be down. The size
        // comparison comes last because the other conditions can hold while the window is still
        // not around its card.
        return fitter->hasFitted() && window->windowOpacity() == 1 && !view->busy() && viewfinderSettled &&
            view->statusBase().width() > 0 && !view->liveResizing() && !fitter->liveResizing &&
            !fitter->pinTopLeft && window->size() == wholePixels(fitter->cardSize());
    }

    // Printed when a wait for rest fails, to show which condition was missing. Each arg() fills
    // the lowest-numbered marker left, so the calls must stay in the order of the numbers.
    std::string describe() const
    {
        return QStringLiteral("fitted=%1 opacity=%2 busy=%3 shown=%4 open=%5 tucked=%6 base=%7x%8 live=%9/%10 pin=%11 "
                              "window=%12x%13 card=%14x%15")
            .arg(fitter->hasFitted())
            .arg(window->windowOpacity())
            .arg(view->busy())
            .arg(view->viewfinderShown())
            .arg(view->slotOpen())
            .arg(view->tucked())
            .arg(view->statusBase().width())
            .arg(view->statusBase().height())
            .arg(view->liveResizing())
            .arg(fitter->liveResizing)
            .arg(fitter->pinTopLeft)
            .arg(window->width())
            .arg(window->height())
            .arg(fitter->cardSize().width())
            .arg(fitter->cardSize().height())
            .toStdString();
    }

    // The operator's Ctrl-press on the panel's bottom-right corner.
    void pressCorner()
    {
        // bottomRight() is the last pixel inside the window, so this lands within the corner: a
        // 280 x 150 window at 100,100 ends at 379,249 and is pressed at 375,245.
        m_mouse = window->geometry().bottomRight() - QPoint(4, 4);
        // The press goes to the widget under the mouse, as the window system would deliver it. The
        // moves and the release then go to that same widget, as they would while it holds the
        // mouse.
        m_pressed = window->childAt(window->mapFromGlobal(m_mouse));
        if (!m_pressed)
            m_pressed = window;
        QTest::mousePress(m_pressed, Qt::LeftButton, Qt::ControlModifier, m_pressed->mapFromGlobal(m_mouse));
        // A failed ASSERT leaves only this method, not the calling test, and the start values
        // below then stay unset.
        ASSERT_TRUE(window->isResizing());
        m_startSize = window->size();
        m_startMouse = m_mouse;
    }
    // Moves the mouse so that the dragged panel would be `size`.
    void dragTo(QSize size)
    {
        // Measured from the press and not from the previous move, so successive drags do not add
        // up. From a 280 x 150 start, dragTo(420 x 200) puts the mouse 140 right and 50 below the
        // pressed point.
        m_mouse = m_startMouse + QPoint(size.width() - m_startSize.width(), size.height() - m_startSize.height());
        // The local position is worked out anew from the screen position at each move, because the
        // resize changes the widgets in between.
        QTest::mouseMove(m_pressed, m_pressed->mapFromGlobal(m_mouse));
    }
    // No modifier is sent here: Ctrl matters at the press, and a drag must also end properly once
    // the key is up.
    void release() { QTest::mouseRelease(m_pressed, Qt::LeftButton, {}, m_pressed->mapFromGlobal(m_mouse)); }

    // Compares the whole text among the menu's own actions, without looking into submenus, and
    // gives null if there is no match.
    QAction *menuEntry(QMenu *menu, const QString &text) const
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // Declared before the controller so that it is destroyed after it: the controller works on
    // *s.model.
    StationFixture s;
    std::unique_ptr<VideoStatusPanelController> controller;
    // These three are borrowed from the controller and are good only as long as it lives.
    VideoStatusPanelWindow *window = nullptr;
    VideoStatusPanelFitter *fitter = nullptr;
    VideoStatusPanelView *view = nullptr;

private:
    QWidget *m_pressed = nullptr;
    QPoint m_mouse;
    QPoint m_startMouse;
    QSize m_startSize;
};

} // namespace

// The scale is the smaller of the two proportions, held within limits, and is stored while the
// drag is still going on. With a base 150 high the height would be int(150 * 4 / 3) = 200, so 200
// / 150 = 1.33 wins over 420 / 280 = 1.5.
TEST(VideoStatusPanelViewResize, ADragScalesTheCardByTheSmallerProportionWithinItsBounds)
{
    Panel p;
    const QSizeF base = p.view->statusBase();
    ASSERT_EQ(base.width(), 280);
    const QPoint topLeft = p.window->geometry().topLeft();
    LogCapture log;

    // Half again as wide but only about a third taller: the height decides.
    const int height = int(base.height() * 4 / 3);
    p.pressCorner();
    p.dragTo(QSize(420, height));
    EXPECT_DOUBLE_EQ(p.view->panelScale(), height / base.height());
    EXPECT_DOUBLE_EQ(p.s.f.defaults.value(kScaleKey).toDouble(), height / base.height());
    EXPECT_TRUE(p.view->liveResizing());
    EXPECT_TRUE(p.fitter->liveResizing);
    EXPECT_TRUE(p.fitter->pinTopLeft);
    // At a scale of 1.33 the card is only about 373 wide, so during the drag the window is wider
    // than its card; the two meet again after the release.
    EXPECT_EQ(p.window->size(), QSize(420, height)) << "the window follows the mouse";

    // Towards nothing: the window holds at the smallest status card, the scale at its floor.
    p.dragTo(QSize(100, 60));
    // The floor of 0.55 gives 280 * 0.55 = 154 for the width. The height is rounded up to a whole
    // pixel, so a base of 150 would give 82.5 and then 83.
    EXPECT_EQ(p.view->liveMinimumSize(), QSizeF(154, std::ceil(base.height() * 0.55 - 1e-9)));
    EXPECT_EQ(QSizeF(p.window->size()), p.view->liveMinimumSize());
    // 100 / 280 is about 0.36, well under the floor, so the scale stops at 0.55 exactly.
    EXPECT_EQ(p.view->panelScale(), 0.55);

    // Back from the minimum to the first size: the drag is measured from its start, so having hit
    // the limit must not shift the result.
    p.dragTo(QSize(420, height));
    p.release();
    // Comparing the whole list shows that the drag logs a single line, although the scale changed
    // several times on the way.
    EXPECT_EQ(log.messages(QStringLiteral("panel")).filter(QStringLiteral("resized to")),
              QStringList{QStringLiteral("Video Status resized to 133%, viewfinder hidden")});
    ASSERT_TRUE(waitFor([&] { return p.atRest(); })) << p.describe();
    EXPECT_FALSE(p.view->dragBase());
    // Eased from the dragged size to the exact card, the top-left corner kept.
    EXPECT_EQ(p.window->geometry().topLeft(), topLeft);
    // The window has whole pixels and the card need not, so rounding up may leave them up to one
    // pixel apart.
    EXPECT_NEAR(p.window->width(), 280 * p.view->effectiveScale(), 1);

    // Less than a step away from the stored scale writes nothing.
    QStringList scaleWrites;
    QObject::connect(&p.s.f.defaults, &UserDefaults::changed, p.window, [&](const QString &key) {
        if (key == kScaleKey)
            scaleWrites << p.s.f.defaults.value(key).toString();
    });
    const qreal stored = p.view->panelScale();
    // The two values lie on either side of the stored scale and 0.003 from each other, so the
    // second is small only if the first was not taken over.
    p.view->applyScale(stored + 0.0015);
    p.view->applyScale(stored - 0.0015);
    EXPECT_TRUE(scaleWrites.isEmpty()) << scaleWrites.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(p.view->panelScale(), stored);
}

// A wide drag turns the viewfinder from below to the right and stores that at once. A tall drag
// straight after it would call for a turn back, but comes too soon after the first.
TEST(VideoStatusPanelViewResize, ACornerDragOfAClearlyWiderShapeTurnsTheViewfinderOnceIn250Ms)
{
    Panel p([](StationFixture &s) {
        s.set("prefStatusViewfinderShown", true);
        s.set("prefStatusViewfinderPosition", QStringLiteral("Below"));
    });
    ASSERT_EQ(p.view->layoutPosition(), ViewfinderPosition::below);
    LogCapture log;

    p.pressCorner();
    // 560 x 160 is 3.5 times as wide as high, far from the tall shape that a viewfinder below the
    // status card makes.
    p.dragTo(QSize(560, 160));
    EXPECT_EQ(p.view->layoutPosition(), ViewfinderPosition::right);
    EXPECT_EQ(p.s.f.defaults.stringValue(kPositionKey), QStringLiteral("Right"));
    // At once back to a tall shape: the turn holds.
    p.dragTo(QSize(300, 560));
    EXPECT_EQ(p.view->layoutPosition(), ViewfinderPosition::right);
    p.release();
    ASSERT_TRUE(waitFor([&] { return p.atRest(); })) << p.describe();
    EXPECT_EQ(p.view->viewfinderPosition(), ViewfinderPosition::right);
    EXPECT_EQ(log.messages(QStringLiteral("panel")).filter(QStringLiteral("corner drag")),
              QStringList{QStringLiteral("Video Status corner drag: Below → Right")});
    // The card ends with the viewfinder on the right at the dragged scale.
    const ViewfinderGeometry card = ViewfinderGeometry::forCard(
        ViewfinderPosition::right, true, p.view->statusBase() * p.view->effectiveScale(), p.view->cameraAspect());
    // The expected card is calculated independently from the unscaled base, the scale in effect
    // and the camera's aspect, so the window is checked against the geometry and not against the
    // fitter's own numbers.
    EXPECT_EQ(p.window->size(), wholePixels(card.cardSize));
}

TEST(VideoStatusPanelViewResize, AHiddenViewfinderNeverTurns)
{
    Panel p([](StationFixture &s) { s.set("prefStatusViewfinderPosition", QStringLiteral("Below")); });
    LogCapture log;
    p.pressCorner();
    // The same wide drag that turns a visible viewfinder, then a tall one, so that neither
    // direction goes untried.
    p.dragTo(QSize(560, 160));
    p.dragTo(QSize(200, 560));
    p.release();
    ASSERT_TRUE(waitFor([&] { return p.atRest(); })) << p.describe();
    EXPECT_EQ(p.view->layoutPosition(), ViewfinderPosition::below);
    EXPECT_EQ(p.s.f.defaults.stringValue(kPositionKey), QStringLiteral("Below"));
    EXPECT_TRUE(log.messages(QStringLiteral("panel")).filter(QStringLiteral("corner drag")).isEmpty());
}

// Two things overlap here: the end of a resize and a running viewfinder step. The log line belongs
// to the release, but the live resize must last until the step is over, since the final card size
// depends on it.
TEST(VideoStatusPanelViewResize, AReleaseDuringAViewfinderStepLogsAtOnceAndSettlesAfterTheStep)
{
    Panel p;
    LogCapture log;
    p.pressCorner();
    p.dragTo(QSize(300, 170));
    ASSERT_TRUE(p.view->liveResizing());
    // The viewfinder starts coming out while the operator still holds the corner.
    p.view->setViewfinderShown(true);
    // Without a step under way the release would settle in the ordinary manner and the rest of the
    // test would prove nothing.
    ASSERT_TRUE(p.view->busy());
    p.release();
    EXPECT_EQ(log.messages(QStringLiteral("panel")).filter(QStringLiteral("Video Status resized to ")).size(), 1);
    EXPECT_TRUE(p.view->liveResizing()) << "the resize is finished only once the viewfinder is out";

    // Sampled during the wait, because once the wait is over the step has ended too and the order
    // of the two can no longer be seen.
    bool endedWhileBusy = false;
    ASSERT_TRUE(waitFor([&] {
        if (!p.view->liveResizing() && p.view->busy())
            endedWhileBusy = true;
        return !p.view->liveResizing();
    }));
    EXPECT_FALSE(endedWhileBusy);
    ASSERT_TRUE(waitFor([&] { return p.atRest(); })) << p.describe();
    EXPECT_EQ(p.view->layoutPosition(), ViewfinderPosition::below);
    // The final window has to enclose the whole card, picture included, and not just the status
    // card that was dragged.
    EXPECT_EQ(p.window->size(), wholePixels(p.view->cardGeometry().cardSize));
}

TEST(VideoStatusPanelViewResize, TheMenuShowsTheSizeOnlyAwayFromActualSize)
{
    struct Case {
        double stored;
        QStringList entries; // texts in order; "-" a separator
        bool actualSizeEnabled;
    };
    // The ten entries common to the three cases. "Viewfinder Position" stands in the same flat
    // list as the four sides, not above a submenu.
    const QStringList head{QStringLiteral("Show Station Window"), QStringLiteral("-"),
                           QStringLiteral("Show Viewfinder"),     QStringLiteral("-"),
                           QStringLiteral("Viewfinder Position"), QStringLiteral("Above"),
                           QStringLiteral("Below"),               QStringLiteral("Left"),
                           QStringLiteral("Right"),               QStringLiteral("-")};
    // The stored 0.5 is below the floor, so the menu names the size in effect, 55%. At 1.0 there
    // is no size entry and nothing to go back to, hence the disabled last entry.
    const Case cases[] = {
        {1.0, head + QStringList{QStringLiteral("Actual Size (100%)")}, false},
        {0.5, head + QStringList{QStringLiteral("Size: 55%"), QStringLiteral("Actual Size (100%)")}, true},
        {1.5, head + QStringList{QStringLiteral("Size: 150%"), QStringLiteral("Actual Size (100%)")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        Panel p([&](StationFixture &s) {
            s.set("prefStatusPanelScale", c.stored);
            s.set("prefStatusViewfinderPosition", QStringLiteral("Left"));
        });
        // Made without a parent, so the unique_ptr is its sole owner.
        std::unique_ptr<QMenu> menu(p.view->panelMenu(nullptr));
        QStringList texts;
        // A separator that carries a text is listed by that text; only a bare one becomes "-".
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() && action->text().isEmpty() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(texts, c.entries);
        EXPECT_EQ(p.menuEntry(menu.get(), QStringLiteral("Actual Size (100%)"))->isEnabled(), c.actualSizeEnabled);
        // The size entry, where there is one, is last but one. At 1.0 that place holds the
        // separator, whose text does not match, so the check is passed over.
        if (QAction *size = menu->actions().at(c.entries.size() - 2); size->text().startsWith(QStringLiteral("Size: "))) {
            EXPECT_FALSE(size->isEnabled());
        }
        // The viewfinder is hidden, yet a side is ticked below: the position is kept and shown
        // independently of the visibility.
        EXPECT_FALSE(p.menuEntry(menu.get(), QStringLiteral("Show Viewfinder"))->isChecked());
        for (const QString &side : {QStringLiteral("Above"), QStringLiteral("Below"), QStringLiteral("Right")})
            EXPECT_FALSE(p.menuEntry(menu.get(), side)->isChecked()) << side.toStdString();
        EXPECT_TRUE(p.menuEntry(menu.get(), QStringLiteral("Left"))->isChecked());
    }
}

TEST(VideoStatusPanelViewResize, ActualSizeEasesBackToExactlyOneKeepingTheTopLeft)
{
    Panel p([](StationFixture &s) { s.set("prefStatusPanelScale", 1.5); });
    const QPoint topLeft = p.window->geometry().topLeft();
    ASSERT_EQ(p.window->size(), wholePixels(p.view->statusBase() * 1.5));
    LogCapture log;
    std::unique_ptr<QMenu> menu(p.view->panelMenu(nullptr));

    QElapsedTimer took;
    took.start();
    p.menuEntry(menu.get(), QStringLiteral("Actual Size (100%)"))->trigger();
    EXPECT_TRUE(log.messages(QStringLiteral("panel")).contains(QStringLiteral("Video Status back to actual size")));
    // Pinned as soon as the entry is triggered, so that the first step already keeps the corner.
    EXPECT_TRUE(p.fitter->pinTopLeft);
    qreal lastScale = 1.5;
    bool alwaysShrinking = true;
    ASSERT_TRUE(waitFor([&] {
        const qreal scale = p.view->panelScale();
        // Equal values are allowed, as two looks may fall within the same step of the animation.
        alwaysShrinking = alwaysShrinking && scale <= lastScale;
        lastScale = scale;
        // Every step of the way grows and shrinks from the top-left corner.
        if (p.window->geometry().topLeft() != topLeft)
            alwaysShrinking = false;
        // The end is 1.0 exactly, not a value close to it, and the pin must have been let go as
        // well.
        return scale == 1.0 && !p.fitter->pinTopLeft;
    }));
    // Only a lower bound: it tells easing from a jump, and a slow machine cannot fail it.
    EXPECT_GE(took.elapsed(), 300);
    EXPECT_TRUE(alwaysShrinking);
    EXPECT_EQ(p.s.f.defaults.value(kScaleKey).toDouble(), 1.0);
    ASSERT_TRUE(waitFor([&] { return p.atRest(); })) << p.describe();
    EXPECT_EQ(p.window->geometry(), QRect(topLeft, wholePixels(p.view->statusBase())));
}

TEST(VideoStatusPanelViewResize, ChoosingASideWhileHiddenShowsTheViewfinderThere)
{
    Panel p([](StationFixture &s) { s.set("prefStatusViewfinderPosition", QStringLiteral("Below")); });
    ASSERT_FALSE(p.view->slotOpen());
    std::unique_ptr<QMenu> menu(p.view->panelMenu(nullptr));
    p.menuEntry(menu.get(), QStringLiteral("Left"))->trigger();
    // One choice writes two settings, the side and the visibility.
    EXPECT_TRUE(p.s.f.defaults.boolValue(kShownKey));
    EXPECT_EQ(p.s.f.defaults.stringValue(kPositionKey), QStringLiteral("Left"));
    // atRest() alone would not do, since a hidden viewfinder is at rest too.
    ASSERT_TRUE(waitFor([&] { return p.atRest() && p.view->slotOpen(); }));
    EXPECT_EQ(p.view->layoutPosition(), ViewfinderPosition::left);
    EXPECT_FALSE(p.view->tucked());

    // And the eye's own entry puts it away again.
    std::unique_ptr<QMenu> again(p.view->panelMenu(nullptr));
    // Taken from a new menu, because the first was made while the viewfinder was still hidden.
    QAction *show = p.menuEntry(again.get(), QStringLiteral("Show Viewfinder"));
    ASSERT_TRUE(show->isChecked());
    show->trigger();
    EXPECT_FALSE(p.s.f.defaults.boolValue(kShownKey));
    ASSERT_TRUE(waitFor([&] { return p.atRest() && !p.view->slotOpen(); }));
}

TEST(VideoStatusPanelViewResize, TheMenuOpenedOnThePictureTakesItsOwnClicks)
{
    Panel p([](StationFixture &s) {
        s.set("prefStatusViewfinderShown", true);
        s.set("prefStatusViewfinderPosition", QStringLiteral("Below"));
    });
    QWidget *picture = p.view->viewfinder();
    ASSERT_TRUE(picture);
    const QPoint inside = picture->rect().center();
    QContextMenuEvent opening(QContextMenuEvent::Mouse, inside, picture->mapToGlobal(inside));
    QApplication::sendEvent(picture, &opening);
    // sendEvent returns while the menu is up, so the menu has to open without blocking; it is then
    // found as the active popup.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction *right = p.menuEntry(menu, QStringLiteral("Right"));
    ASSERT_TRUE(right);
    // A click on the entry reaches the menu, not the panel's drag by background.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(right).center());
    EXPECT_EQ(p.s.f.defaults.stringValue(kPositionKey), QStringLiteral("Right"));
    // A left press on the panel's background starts moving the window, which a click meant for the
    // menu must not do.
    EXPECT_FALSE(p.window->isDragging());
    ASSERT_TRUE(waitFor([&] { return p.atRest() && p.view->layoutPosition() == ViewfinderPosition::right; }));
}
