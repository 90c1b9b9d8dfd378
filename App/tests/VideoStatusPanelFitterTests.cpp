#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

struct Fitting {
    Fitting()
    {
        fitter.setPanel(&panel);
        panel.setGeometry(400, 100, 50, 50);
        panel.show();
    }
    // The view's reports of one layout pass.
    void report(QSizeF card, const QRectF &status)
    {
        fitter.updateStatusFrame(status);
        fitter.updateCardSize(card);
    }
    QRect primary() const { return QGuiApplication::primaryScreen()->geometry(); }
    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    UserDefaults defaults{QStringLiteral("test.panel.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};
    VideoStatusPanelWindow panel;
    VideoStatusPanelFitter fitter{defaults};
};

} // namespace

TEST(VideoStatusPanelFitter, TheFirstFitOpensWhereThePanelWasLeftAndRemembersWhereItGoes)
{
    Fitting f;
    LogCapture log;
    // Saved with the y axis up from the primary screen's bottom: top edge 200 + 180 up.
    f.defaults.set(VideoStatusPanelFitter::kSavedFrameKey, QStringLiteral("100 200 320 180 0 0 1440 900"));
    const auto saved = VideoStatusPanelFitter::readSavedPanelTopLeft(f.defaults);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, QPointF(100, f.primary().height() - 380));
    f.fitter.setSavedTopLeft(saved);
    int firstFits = 0;
    f.fitter.setOnFirstFit([&] { ++firstFits; });

    // Three reports in one turn of the event loop make one fit.
    f.report({320, 180}, {0, 0, 320, 180});
    f.fitter.updateCardSize({320, 180});
    ASSERT_TRUE(waitFor([&] { return f.fitter.fitCount() == 1; }));
    EXPECT_EQ(f.panel.geometry(), QRect(QPoint(100, f.primary().height() - 380), QSize(320, 180)));
    EXPECT_EQ(firstFits, 1);
    EXPECT_TRUE(log.messages(QStringLiteral("panel"))
                    .contains(QStringLiteral("Video Status placed at 100,%1 (top-left), saved top-left 100,%1")
                                  .arg(f.primary().height() - 380)));

    // Moved by the operator, it is found there by the next panel.
    f.panel.move(150, 120);
    Fitting next;
    next.defaults.set(VideoStatusPanelFitter::kSavedFrameKey,
                      f.defaults.stringValue(VideoStatusPanelFitter::kSavedFrameKey));
    EXPECT_EQ(VideoStatusPanelFitter::readSavedPanelTopLeft(next.defaults), QPointF(150, 120));

    // A refit that changes nothing does not run the first-fit action again.
    f.report({320, 180}, {0, 0, 320, 180});
    ASSERT_TRUE(waitFor([&] { return f.fitter.fitCount() == 2; }));
    EXPECT_EQ(firstFits, 1);
}

TEST(VideoStatusPanelFitter, TheStatusCardKeepsItsPlaceOnScreenWhenAViewfinderOpensToItsLeft)
{
    Fitting f;
    f.report({280, 150}, {0, 0, 280, 150});
    ASSERT_TRUE(waitFor([&] { return f.fitter.hasFitted(); }));
    const QPoint statusOnScreen = f.panel.geometry().topLeft();

    f.report({526, 150}, {246, 0, 280, 150});
    ASSERT_TRUE(waitFor([&] { return f.fitter.fitCount() == 2; }));
    EXPECT_EQ(f.panel.geometry(), QRect(statusOnScreen - QPoint(246, 0), QSize(526, 150)));

    // Less than a point inside the card moves nothing and is measured from the old place.
    f.report({526, 150}, {246.6, 0, 280, 150});
    ASSERT_TRUE(waitFor([&] { return f.fitter.fitCount() == 3; }));
    EXPECT_EQ(f.panel.geometry().topLeft(), statusOnScreen - QPoint(246, 0));
    EXPECT_EQ(f.fitter.fittedStatusFrame(), QRectF(246, 0, 280, 150));

    // Scaled with the top-left corner pinned, the card grows down and right.
    f.fitter.pinTopLeft = true;
    f.fitter.applyLayout({600, 170}, {280, 0, 320, 170});
    EXPECT_EQ(f.panel.geometry(), QRect(statusOnScreen - QPoint(246, 0), QSize(600, 170)));
}

TEST(VideoStatusPanelFitter, ControlsAreHitWhereTheScaledStatusCardDrawsThem)
{
    Fitting f;
    f.fitter.setControlFrame({200, 40, 64, 22}, QStringLiteral("record"));
    f.fitter.setControlFrame({}, QStringLiteral("network"));
    f.fitter.setStatusScale(0.55);
    f.fitter.updateStatusFrame({246, 0, 154, 83});
    EXPECT_EQ(f.panel.controlFrames().value(QStringLiteral("record")), QRectF(246 + 110, 22, 35.2, 12.1));
    EXPECT_EQ(f.panel.controlFrames().value(QStringLiteral("network")), QRectF());
}

TEST(VideoStatusPanelFitter, AnOperatorResizeEndsEasedToTheExactCardWithTheTopLeftKept)
{
    Fitting f;
    f.report({280, 150}, {0, 0, 280, 150});
    ASSERT_TRUE(waitFor([&] { return f.fitter.hasFitted(); }));
    const QPoint topLeft = f.panel.geometry().topLeft();

    // While the operator drags, fits and predictions leave the window to the mouse.
    f.fitter.liveResizing = true;
    f.fitter.pinTopLeft = true;
    f.panel.resize(400, 190);
    f.fitter.applyLayout({373, 200}, {0, 0, 373, 200});
    f.report({373, 200}, {0, 0, 373, 200});
    QCoreApplication::processEvents();
    EXPECT_EQ(f.panel.size(), QSize(400, 190));

    int completions = 0;
    f.fitter.finishLiveResize({373.3, 200}, {0, 0, 373.3, 200}, [&] { ++completions; });
    ASSERT_TRUE(waitFor([&] { return completions == 1; }));
    EXPECT_EQ(f.panel.geometry(), QRect(topLeft, QSize(374, 200)));
    EXPECT_FALSE(f.fitter.liveResizing);
    EXPECT_FALSE(f.fitter.pinTopLeft);

    // Without a resize in progress it only settles the flags.
    f.fitter.pinTopLeft = true;
    f.fitter.finishLiveResize({500, 500}, {0, 0, 500, 500}, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(f.fitter.pinTopLeft);
    EXPECT_EQ(f.panel.size(), QSize(374, 200));
}
