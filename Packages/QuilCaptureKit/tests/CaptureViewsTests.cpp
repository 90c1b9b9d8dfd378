/*
 * Checks the level meter and the camera preview, partly through their static colour and geometry
 * functions and partly by grabbing the rendered widget and reading pixels. The meter's painting
 * test takes its expected colours and positions from those same static functions. One preview test
 * runs a real session in a fixed order: configure the virtual camera, start, wait for frames,
 * destroy the view, stop. As with other Qt widgets, a QApplication must exist before these are
 * created.
 */
#include <QuilCaptureKit/AudioLevelMeterView.h>
#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>

#include <QuilPlatform/CaptureSession.h>
#include <QuilTestSupport/WaitFor.h>

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include "CaptureTestSupport.h"

using namespace quil;
using Gravity = CameraPreviewView::Gravity;

TEST(AudioLevelMeterView, TwentySegmentsColouredByPosition)
{
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // The colour changes at segments 12 and 17, that is at 12/20 = 0.6 and 17/20 = 0.85 of the
        // scale, giving 12, 5 and 3 segments of each colour.
        const QColor expected = i < 12 ? AudioLevelMeterView::segmentColor(0, 20)
            : i < 17                   ? AudioLevelMeterView::segmentColor(12, 20)
                                       : AudioLevelMeterView::segmentColor(19, 20);
        EXPECT_EQ(AudioLevelMeterView::segmentColor(i, 20), expected);
    }
    EXPECT_NE(AudioLevelMeterView::segmentColor(0, 20), AudioLevelMeterView::segmentColor(12, 20));
    EXPECT_NE(AudioLevelMeterView::segmentColor(12, 20), AudioLevelMeterView::segmentColor(19, 20));
    EXPECT_EQ(AudioLevelMeterView::segmentColor(0, 20).green(), 199); // green, yellow, red
    EXPECT_GT(AudioLevelMeterView::segmentColor(19, 20).red(), 200);
}

TEST(AudioLevelMeterView, SegmentsLightAboveTheirLowerEdge)
{
    const auto lit = [](float level) {
        int count = 0;
        for (int i = 0; i < 20; ++i)
            count += AudioLevelMeterView::isSegmentLit(i, 20, level);
        return count;
    };
    EXPECT_EQ(lit(0.0f), 0);
    EXPECT_EQ(lit(0.5f), 10); // segments 0 to 9
    EXPECT_TRUE(AudioLevelMeterView::isSegmentLit(9, 20, 0.5f));
    EXPECT_FALSE(AudioLevelMeterView::isSegmentLit(10, 20, 0.5f));
    // Segment 19 starts at 19/20 = 0.95 and lights only strictly above that edge, so 0.951 lights
    // it and 0.95 does not.
    EXPECT_EQ(lit(0.951f), 20);
    EXPECT_EQ(lit(0.95f), 19);
}

TEST(AudioLevelMeterView, AccessibleNameAndValue)
{
    AudioLevelMeterView meter(0.426f, 20);
    // The percentage is cut, not rounded: 42.6 reads as 42.
    EXPECT_EQ(meter.accessibleValueText(), QStringLiteral("42 percent"));
    // Qt keeps ownership of the interface, so it is not deleted here; the same pointer must report
    // the new value after setLevel.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Microphone level"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("42 percent"));
    meter.setLevel(1.0f);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("100 percent"));

    // Levels whose float value lies just below the hundredth still read as it.
    const std::pair<float, const char *> cases[] = {{0.29f, "29 percent"}, {0.57f, "57 percent"}, {0.58f, "58 percent"},
        {0.0f, "0 percent"}, {0.999f, "99 percent"}};
    // 0.29f is stored as roughly 0.28999999, so simply cutting its hundredfold could give 28.
    // Rounding to the nearest would not do either, since 0.999 has to stay at 99.
    for (const auto &[level, text] : cases) {
        SCOPED_TRACE(level);
        meter.setLevel(level);
        EXPECT_EQ(meter.accessibleValueText(), QString::fromLatin1(text));
    }
}

TEST(AudioLevelMeterView, PaintsLitAndDimSegments)
{
    AudioLevelMeterView meter(0.0f, 20);
    meter.resize(300, 16);
    meter.setLevel(0.5f); // animates there in 0.08 s
    const auto rects = AudioLevelMeterView::segmentRects(meter.size(), 20);
    ASSERT_EQ(rects.size(), 20);
    // A dim segment is its colour at 15 % over the window's background.
    const auto colourAt = [&](int segment) {
        // Each call renders the widget again, so polling can follow the animation.
        const QImage image = meter.grab().toImage();
        const QPoint centre = rects.at(segment).center().toPoint();
        return image.pixelColor(centre);
    };
    // At 0.5 the topmost lit segment is 9, with its lower edge at 0.45. Waiting for its full
    // colour lets the animation get far enough for the checks below.
    ASSERT_TRUE(test::waitFor([&] { return colourAt(9).rgb() == AudioLevelMeterView::segmentColor(9, 20).rgb(); }));
    EXPECT_EQ(colourAt(0).rgb(), AudioLevelMeterView::segmentColor(0, 20).rgb());
    EXPECT_NE(colourAt(10).rgb(), AudioLevelMeterView::segmentColor(10, 20).rgb());
    EXPECT_NE(colourAt(15).rgb(), AudioLevelMeterView::segmentColor(15, 20).rgb());

    AudioLevelMeterView symbolOnly(0.9f, 0);
    EXPECT_TRUE(AudioLevelMeterView::segmentRects(QSize(300, 16), 0).isEmpty());
    // A negative count is held at 0, which draws no segments.
    symbolOnly.setSegmentCount(-3);
    EXPECT_EQ(symbolOnly.segmentCount(), 0);
}

TEST(CameraPreviewView, GravityPlacesTheFrame)
{
    const QSize frame(320, 240);
    const QRect wide(0, 0, 400, 100);
    EXPECT_EQ(CameraPreviewView::targetRect(frame, wide, Gravity::Resize), wide);
    // The 4:3 frame is limited by the height of 100: 100 × 4/3 = 133.3, cut to 133.
    const QRect fit = CameraPreviewView::targetRect(frame, wide, Gravity::ResizeAspect);
    EXPECT_EQ(fit.size(), QSize(133, 100));
    EXPECT_EQ(fit.center().x(), wide.center().x());
    // Filling is governed by the width: 400 × 3/4 = 300, so 200 of the height overflows, split
    // evenly above and below.
    const QRect fill = CameraPreviewView::targetRect(frame, wide, Gravity::ResizeAspectFill);
    EXPECT_EQ(fill.size(), QSize(400, 300));
    EXPECT_EQ(fill.center(), wide.center());
}

TEST(CameraPreviewView, PaintsLiveFramesWithAspectGravity)
{
    CaptureController controller(CaptureController::VirtualDevices::Listed);
    // The requested 320 by 240 gives the 4:3 picture on which the pixel checks depend.
    test::await(controller.configure(test::virtualCamera(), QStringLiteral("removed-mic"), QStringLiteral("high"),
        CaptureSize{320, 240}, 30.0));
    test::await(controller.start());
    {
        CameraPreviewView view(controller.session(), Gravity::ResizeAspect);
        view.resize(400, 100);
        view.show();
        ASSERT_TRUE(test::waitFor([&] { return view.frameCount() > 2; }));
        QImage image;
        // Received frames need not be painted yet, so the centre is polled until it is no longer
        // black; image keeps the grab that passed for the checks on the bars.
        ASSERT_TRUE(test::waitFor([&] {
            image = view.grab().toImage();
            return image.pixelColor(200, 50) != QColor(Qt::black);
        }));
        // The picture is about 133 wide in a view of 400, leaving roughly 133 black on each side,
        // so x = 5 and x = 394 lie well inside the bars.
        EXPECT_EQ(image.pixelColor(5, 50), QColor(Qt::black)); // the bars beside a 4:3 picture
        EXPECT_EQ(image.pixelColor(394, 50), QColor(Qt::black));

        view.setGravity(Gravity::ResizeAspectFill);
        // There is no wait here: the new gravity must already show in the next grab.
        image = view.grab().toImage();
        EXPECT_NE(image.pixelColor(5, 50), QColor(Qt::black));
    }
    // The view is gone: the session no longer feeds it, and stops cleanly.
    test::await(controller.stop());
}

TEST(CameraPreviewView, WithoutASessionDoesNothing)
{
    auto view = std::make_unique<CameraPreviewView>(nullptr, Gravity::ResizeAspect);
    view->resize(50, 50);
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::black));
    // Destroys the view inside the test, so teardown without a session is exercised too.
    view.reset();
}
