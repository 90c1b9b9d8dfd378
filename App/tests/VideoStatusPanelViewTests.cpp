/*
 * Checks the Video Status panel from its shape calculations up to the running view. The table
 * tests near the top pass positions and sizes to small value types and compare the results,
 * without a window. The others build a PanelFixture, a controller over a station model, and change
 * a setting, click or call a hook; the view then runs its steps in the event loop while the fitter
 * sizes and places the window around the card. Frames are therefore compared after reaches() or
 * settled(), as a look in the middle of a step sees a passing state. One test needs an X server
 * and is skipped without it.
 */
#include "CameraStation/StatusPanel/Geometry/CardBackingMask.h"
#include "CameraStation/StatusPanel/Geometry/CardBackingShape.h"
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelFit.h"
#include "CameraStation/StatusPanel/ResizeGrip.h"
#include "CameraStation/StatusPanel/VideoStatusPanelController.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "CameraStation/StatusPanel/VideoStatusPart.h"
#include "CameraStation/StatusPanel/VideoStatusViewfinder.h"
#include "Common/NetworkStatusLight.h"

#include <QuilCaptureKit/CameraPreviewView.h>

#include "StationFixture.h"
#include "X11Session.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Position = ViewfinderPosition;

TEST(CardBackingShape, TheBackingGrowsFromTheStatusCardTowardsTheViewfinder)
{
    // A card of 280 x 307 (viewfinder below a 280 x 150 status card) or 526 x 150 (left or right).
    const QRectF tall(0, 0, 280, 307);
    const QRectF wide(0, 0, 526, 150);
    // `status` is the size of the status card, `reveal` the share of the viewfinder's part that is
    // covered, from 0 to 1, and a null `expected` means no backing at all.
    struct Case {
        Position position;
        QSizeF status;
        qreal reveal;
        qreal inset;
        QRectF in;
        QRectF expected;
    };
    // The reveal adds its share of the room beyond the status card. Below, 0.5 gives 150 + 0.5 *
    // 157 = 228.5; to the right, 0.25 gives 280 + 0.25 * 246 = 341.5. Above and left, the status
    // card sits at the far end, so at 0 the backing starts at 307 - 150 = 157 or 526 - 280 = 246.
    const Case cases[] = {
        {Position::below, {280, 150}, 1, 0, tall, tall},
        {Position::below, {280, 150}, 0, 0, tall, {0, 0, 280, 150}},
        {Position::below, {280, 150}, 0.5, 0, tall, {0, 0, 280, 228.5}},
        {Position::above, {280, 150}, 0, 0, tall, {0, 157, 280, 150}},
        {Position::left, {280, 150}, 0, 0, wide, {246, 0, 280, 150}},
        {Position::right, {280, 150}, 0, 0, wide, {0, 0, 280, 150}},
        {Position::right, {280, 150}, 0.25, 0, wide, {0, 0, 341.5, 150}},
        // Not measured yet: the whole rectangle.
        {Position::below, {0, 0}, 0, 0, tall, tall},
        // Inset on every side after the reveal.
        {Position::below, {280, 150}, 0, 2, tall, {2, 2, 276, 146}},
        // Nothing left after the inset: no backing.
        {Position::below, {280, 150}, 1, 200, tall, {}},
    };
    for (const Case &c : cases) {
        const CardBackingShape shape{c.position, c.status, c.reveal, c.inset};
        EXPECT_EQ(shape.rectIn(c.in), c.expected) << rawValue(c.position).toStdString() << " reveal " << c.reveal
                                                  << " inset " << c.inset;
        // The path must be empty exactly where the rectangle is null. An inset of 200 on each side
        // of a 280 wide card would make a negative width, which has to come out as nothing and not
        // as a reversed rectangle.
        EXPECT_EQ(shape.pathIn(c.in).isEmpty(), c.expected.isNull());
    }
    const CardBackingShape shape{Position::below, {280, 150}, 1, 0};
    // The inset is taken off the radius so that the inner outline runs parallel to the outer one:
    // 14 - 4 = 10. At an inset of 20 it stops at 0 instead of going negative.
    EXPECT_EQ(shape.cornerRadius(), 14);
    EXPECT_EQ(shape.inset(4).insetAmount, 4);
    EXPECT_EQ(shape.inset(4).cornerRadius(), 10);
    EXPECT_EQ(shape.inset(20).cornerRadius(), 0);
}

// The mask has two parts that overlap by 14 points, so that no gap shows between the status card
// and the viewfinder's side.
TEST(CardBackingMask, TheExtensionOverlapsTheStatusCardOnTheViewfinderSide)
{
    using Rects = CardBackingMask::Rects;
    struct Case {
        Position position;
        QSizeF status;
        QSizeF space;
        Rects expected;
    };
    // Below, the extension starts at 150 - 14 = 136 and takes the remaining 307 - 136 = 171. To
    // the left it reaches 14 past the status card's edge at 246, to 260. With a status card only
    // 10 high, 10 - 14 would be negative, so the start is held at 0. Where there is no viewfinder,
    // the status part fills the whole space and the extension stays empty.
    const Case cases[] = {
        {Position::below, {280, 150}, {280, 307}, {{0, 0, 280, 150}, {0, 136, 280, 171}}},
        {Position::above, {280, 150}, {280, 307}, {{0, 157, 280, 150}, {0, 0, 280, 171}}},
        {Position::left, {280, 150}, {526, 150}, {{246, 0, 280, 150}, {0, 0, 260, 150}}},
        {Position::right, {280, 150}, {526, 150}, {{0, 0, 280, 150}, {266, 0, 260, 150}}},
        // A status card smaller than the seam overlap starts the extension at the edge.
        {Position::below, {280, 10}, {280, 100}, {{0, 0, 280, 10}, {0, 0, 280, 100}}},
        // Half a point of room or less is no viewfinder.
        {Position::below, {280, 150}, {280, 150.5}, {{0, 0, 280, 150.5}, {}}},
        // The other axis has no room for an extension.
        {Position::left, {280, 150}, {280, 307}, {{0, 0, 280, 307}, {}}},
        {Position::below, {0, 0}, {280, 307}, {{0, 0, 280, 307}, {}}},
    };
    for (const Case &c : cases) {
        const CardBackingMask mask{c.position, c.status, 1};
        const Rects rects = mask.rectsIn(c.space);
        EXPECT_EQ(rects.status, c.expected.status) << rawValue(c.position).toStdString() << " in " << c.space.width()
                                                   << "x" << c.space.height();
        EXPECT_EQ(rects.extension, c.expected.extension) << rawValue(c.position).toStdString();
    }
}

TEST(ResizeGrip, TwoDiagonalStrokesInTheCorner)
{
    // Each stroke runs between points equally far from the bottom-right corner, which keeps it at
    // 45 degrees: 3.6 away gives 8 - 3.6 = 4.4, and 6.8 away gives 1.2.
    const QList<QLineF> lines = ResizeGrip::lines({8, 8});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QLineF(4.4, 8, 8, 4.4));
    EXPECT_EQ(lines[1], QLineF(1.2, 8, 8, 1.2));
}

TEST(VideoStatusPart, RecordButtonCustomerLineAndEye)
{
    using Button = VideoStatusPart::RecordButton;
    struct Case {
        bool recording;
        bool running;
        QString title;
        QString symbol;
        QString toolTip;
        bool enabled;
    };
    // Recording decides before the camera's state does: in the second row the camera is not
    // running, but Stop stays enabled so that a take can still be ended. Only with neither of them
    // is the button disabled, and then the tooltip says why.
    const Case cases[] = {
        {true, true, "Stop", "stop.fill", "Stop recording", true},
        {true, false, "Stop", "stop.fill", "Stop recording", true},
        {false, true, "Start", "record.circle", "Start recording", true},
        {false, false, "Start", "record.circle", "Waiting for the camera", false},
    };
    for (const Case &c : cases) {
        const Button button = VideoStatusPart::recordButton(c.recording, c.running);
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.symbol, c.symbol);
        EXPECT_EQ(button.toolTip, c.toolTip);
        EXPECT_EQ(button.enabled, c.enabled);
    }
    EXPECT_EQ(VideoStatusPart::recordButton(true, true).tint, QColor(0x8e, 0x8e, 0x93)) << "gray while recording";
    EXPECT_EQ(VideoStatusPart::recordButton(false, true).tint, QColor(0xff, 0x3b, 0x30));

    EXPECT_EQ(VideoStatusPart::customerLine(std::nullopt), QStringLiteral("CustomerID=[..UNKNOWN..]"));
    EXPECT_EQ(VideoStatusPart::customerLine(QStringLiteral("K7")), QStringLiteral("CustomerID=[K7]"));

    // The symbol shows the present state, while the tooltip names what a click will do, so the two
    // read as opposites.
    EXPECT_EQ(VideoStatusPart::eyeSymbol(true), QStringLiteral("eye"));
    EXPECT_EQ(VideoStatusPart::eyeSymbol(false), QStringLiteral("eye.slash"));
    EXPECT_EQ(VideoStatusPart::eyeToolTip(true), QStringLiteral("Hide the viewfinder"));
    EXPECT_EQ(VideoStatusPart::eyeToolTip(false), QStringLiteral("Show the viewfinder (right-click to place it)"));
}

namespace {

// A station's panel on screen, fitted around its card.
struct PanelFixture {
    // Comes before the controller, which works on this station's model, so that it is destroyed
    // later.
    StationFixture s;
    std::unique_ptr<VideoStatusPanelController> controller;

    explicit PanelFixture(const std::function<void(StationFixture &)> &settings = {})
    {
        // Left in the middle of the screen, so the card can grow on every side without meeting an edge.
        if (QScreen *primary = QGuiApplication::primaryScreen()) {
            // Written by savedFrameText and not by hand, as the stored form counts y upwards from
            // the bottom of the screen. It has to be there before the controller is made, because
            // the first fit opens at the saved place.
            s.f.defaults.set(VideoStatusPanelFitter::kSavedFrameKey,
                             VideoStatusPanelFit::savedFrameText(QRectF(500, 400, 280, 150), primary->geometry(),
                                                                 primary->geometry()));
        }
        // Run after the saved frame is written, so a test may replace that too, and before the
        // controller exists, so the panel starts with these values.
        if (settings)
            settings(s);
        controller = std::make_unique<VideoStatusPanelController>(*s.model);
        controller->show();
        // Fitted and fully opaque: the panel is still fading in before that. EXPECT is used
        // because ASSERT cannot return from a constructor.
        EXPECT_TRUE(waitFor([&] { return fitter().hasFitted() && panel()->windowOpacity() == 1; }));
        EXPECT_TRUE(settled());
    }
    ~PanelFixture()
    {
        // Takes the panel down while the station and its model are still there.
        controller.reset();
    }

    VideoStatusPanelView &view() const { return *controller->view(); }
    VideoStatusPart &part() const { return *view().statusPart(); }
    VideoStatusPanelFitter &fitter() const { return *controller->fitter(); }
    VideoStatusPanelWindow *panel() const { return controller->panel(); }

    // No step runs, and the panel is as large as the card.
    bool settled()
    {
        // The card may have a fractional size and the window cannot, so the card's size is rounded
        // up before the two are compared.
        return waitFor([&] {
            return !view().busy() && !view().crossing() &&
                   panel()->size() == VideoStatusPanelFit::pixelCeiled(view().cardGeometry().cardSize, 1).toSize();
        });
    }
    // The state a step sequence ends in.
    bool reaches(bool slotOpen, Position position, bool tucked)
    {
        // layoutPosition() is the side the view is laid out for, not the stored setting, so this
        // does not pass just because a setting was written. settled() afterwards gives the window
        // time to catch up with the last step.
        return waitFor([&] {
            return view().slotOpen() == slotOpen && view().layoutPosition() == position && view().tucked() == tucked &&
                   !view().busy();
        }) && settled();
    }
    // The layout's frames are for scale 1; mapping them first lets a click land on the control at
    // whatever scale the card is drawn.
    QPoint centreOf(const QRectF &unscaled) const { return part().scaledFrame(unscaled).center().toPoint(); }
    void click(const QRectF &unscaled) { QTest::mouseClick(&part(), Qt::LeftButton, {}, centreOf(unscaled)); }
};

} // namespace

TEST(VideoStatusPanelView, TheStatusCardIs280WideAndDrawnAtTheStoredScale)
{
    PanelFixture f;
    const QSizeF natural = f.part().naturalSize();
    EXPECT_EQ(natural.width(), 280);
    EXPECT_GT(natural.height(), 100);
    EXPECT_EQ(f.view().statusSize(), natural);
    EXPECT_EQ(f.view().statusBase(), natural);
    // With no viewfinder beside it the status card starts at the card's own origin.
    EXPECT_EQ(f.fitter().statusFrame(), QRectF(QPointF(0, 0), natural));
    EXPECT_EQ(f.fitter().cardSize(), natural) << "without a viewfinder the card is the status card";

    f.s.set("prefStatusPanelScale", 0.55);
    // 280 * 0.55 = 154.
    ASSERT_TRUE(waitFor([&] { return f.view().statusSize().width() == 154; }));
    EXPECT_EQ(f.part().width(), 154);
    EXPECT_DOUBLE_EQ(f.view().statusSize().height(), natural.height() * 0.55);
    EXPECT_EQ(f.view().statusBase(), natural) << "the base stays the card at scale 1";
    // The fitter needs the same scale as the view, because it maps the controls' frames for
    // hit-testing.
    EXPECT_DOUBLE_EQ(f.fitter().statusScale(), 0.55);
    // Control frames are registered unscaled and mapped into the card at 0.55.
    for (const auto &[name, unscaled] : {std::pair{VideoStatusPart::kRecord, f.part().cardLayout().record},
                                         std::pair{VideoStatusPart::kEye, f.part().cardLayout().eye}}) {
        // At 0.55 a control at 200,40 of 64 x 22 lies at 110,22 and measures 35.2 x 12.1, moved on
        // by the status frame's origin. If this mapping went wrong, clicks would miss the drawn
        // buttons.
        EXPECT_EQ(f.panel()->controlFrames().value(name),
                  VideoStatusPanelFit::controlFrameInCard(unscaled, f.fitter().statusFrame(), 0.55))
            << name.toStdString();
    }
    EXPECT_TRUE(f.settled()) << "the panel follows the smaller card";

    // Out-of-range values are drawn at their limit.
    f.s.set("prefStatusPanelScale", 4.0);
    // 4.0 is limited to 1.5, and 280 * 1.5 = 420. The base below must stay at 280, or the scale
    // would be applied twice.
    ASSERT_TRUE(waitFor([&] { return f.view().statusSize().width() == 420; }));
    EXPECT_EQ(f.view().statusBase().width(), 280);
}

TEST(VideoStatusPanelView, TheCardShowsTheCustomerTheReadyLineAndTheRecordButton)
{
    PanelFixture f;
    EXPECT_EQ(f.part().customerText(), QStringLiteral("CustomerID=[..UNKNOWN..]"));
    ASSERT_TRUE(f.s.model->session().begin(QStringLiteral("Z42")));
    EXPECT_EQ(f.part().customerText(), QStringLiteral("CustomerID=[Z42]"));
    // The expected text is made from the same defaults as the station's, so the test does not
    // depend on the wording.
    EXPECT_EQ(f.part().readyText(), CameraStationModel::systemReadyMessage(f.s.f.defaults));

    // Without a running camera the record button waits and does nothing.
    const QRectF record = f.part().cardLayout().record;
    // Confirms that the camera is not running yet, since the click below is only meaningful on a
    // disabled button.
    EXPECT_FALSE(VideoStatusPart::recordButton(false, f.s.model->capture().isSessionRunning()).enabled);
    f.click(record);
    EXPECT_FALSE(f.s.model->confirmation()) << "a disabled Start asks nothing";

    f.s.runCapture();
    // Waits until the record control has a frame in the panel before clicking it.
    ASSERT_TRUE(waitFor([&] { return f.panel()->controlFrames().value(VideoStatusPart::kRecord).isValid(); }));
    f.click(f.part().cardLayout().record);
    ASSERT_TRUE(waitFor([&] { return f.s.model->capture().isRecording(); })) << "Start runs the model's toggle";
    ASSERT_TRUE(f.s.framesRecorded());
    // Recording, the same button stops the take.
    EXPECT_EQ(VideoStatusPart::recordButton(true, true).title, QStringLiteral("Stop"));
    // The layout is asked again for each click instead of reusing `record`, because frames can
    // change with the card's state.
    f.click(f.part().cardLayout().record);
    EXPECT_TRUE(f.s.ended());
}

TEST(VideoStatusPanelView, TheEyeButtonTogglesTheViewfinderSetting)
{
    PanelFixture f;
    ASSERT_FALSE(f.view().viewfinderShown());
    f.click(f.part().cardLayout().eye);
    // The setting is written by the click itself and can be read at once; the view then follows it
    // in steps, which reaches() waits for.
    EXPECT_TRUE(f.s.f.defaults.boolValue(QStringLiteral("prefStatusViewfinderShown")));
    ASSERT_TRUE(f.reaches(true, Position::below, false));
    f.click(f.part().cardLayout().eye);
    EXPECT_FALSE(f.s.f.defaults.boolValue(QStringLiteral("prefStatusViewfinderShown")));
    // Hidden means a closed slot with the picture tucked, while the position is kept for the next
    // show.
    EXPECT_TRUE(f.reaches(false, Position::below, true));
}

TEST(VideoStatusPanelView, SettingChangesRunTheViewfinderToItsEndState)
{
    PanelFixture f;
    const QSizeF status = f.view().statusSize();
    // The status frame is relative to the card, so adding the panel's position gives its place on
    // the screen. The first two changes below must leave that place alone.
    const QRectF statusOnScreen = QRectF(f.fitter().statusFrame()).translated(f.panel()->pos());
    // Works out the finished card for a side apart from the view. The scale does not change in
    // this test, so the status size taken at the start stays right.
    const auto geometryAt = [&](Position position) {
        return ViewfinderGeometry::forCard(position, true, status, f.view().cameraAspect());
    };

    // Show: the slot opens below, the picture untucks, the status card keeps its place on screen.
    f.s.set("prefStatusViewfinderShown", true);
    ASSERT_TRUE(f.reaches(true, Position::below, false));
    EXPECT_FALSE(f.view().sliding()) << "an untuck clears the slide";
    EXPECT_EQ(f.fitter().cardSize(), geometryAt(Position::below).cardSize);
    EXPECT_EQ(QRectF(f.fitter().statusFrame()).translated(f.panel()->pos()), statusOnScreen);
    EXPECT_TRUE(f.view().viewfinder()->isVisible());
    EXPECT_EQ(f.view().pictureFrame(), geometryAt(Position::below).slot);
    EXPECT_FALSE(f.panel()->viewfinderFrame().isEmpty()) << "a visible picture takes double-clicks";

    // Another axis: tuck, the slot moves, untuck.
    f.s.set("prefStatusViewfinderPosition", QStringLiteral("Left"));
    ASSERT_TRUE(f.reaches(true, Position::left, false));
    EXPECT_EQ(f.fitter().cardSize(), geometryAt(Position::left).cardSize);
    // To the left, the status card moves right within the card by the width of the viewfinder's
    // part, and the panel moves left by as much, so the sum is the same as before.
    EXPECT_EQ(QRectF(f.fitter().statusFrame()).translated(f.panel()->pos()), statusOnScreen);

    // The opposite side crosses over: the panel keeps its frame, the status card dims on the way.
    const QRect frame = f.panel()->geometry();
    f.s.set("prefStatusViewfinderPosition", QStringLiteral("Right"));
    // The crossing is a passing state, so it has to be caught on the way; the hold on the frame is
    // checked while it lasts and again once it is over.
    ASSERT_TRUE(waitFor([&] { return f.view().crossing(); }));
    EXPECT_TRUE(f.fitter().holdFrame);
    ASSERT_TRUE(f.reaches(true, Position::right, false));
    EXPECT_FALSE(f.fitter().holdFrame);
    // Left and right make cards of equal size, so only the contents change sides. The status card
    // does move on the screen here, which is why it is not compared with `statusOnScreen`.
    EXPECT_EQ(f.panel()->geometry(), frame);
    EXPECT_EQ(f.part().opacity(), 1);

    // Two quick changes end on the last one.
    f.s.set("prefStatusViewfinderPosition", QStringLiteral("Above"));
    f.s.set("prefStatusViewfinderPosition", QStringLiteral("Below"));
    // The second change comes before the first has run its course; whatever is shown in between,
    // only the last side may remain.
    ASSERT_TRUE(f.reaches(true, Position::below, false));

    // Hide: tuck, then the slot closes and the panel is the status card again.
    f.s.set("prefStatusViewfinderShown", false);
    ASSERT_TRUE(f.reaches(false, Position::below, true));
    EXPECT_EQ(f.fitter().cardSize(), status);
    EXPECT_TRUE(f.panel()->viewfinderFrame().isEmpty());
    // The viewfinder widget goes away with the slot, so a pointer to it must not be kept across a
    // hide.
    EXPECT_EQ(f.view().viewfinder(), nullptr) << "a closed slot holds no preview of the camera";
}

TEST(VideoStatusPanelView, TheFadeStyleAndAHideDuringAShowConverge)
{
    PanelFixture f([](StationFixture &s) { s.set("prefStatusViewfinderShowStyle", QStringLiteral("fade")); });
    f.s.set("prefStatusViewfinderShown", true);
    // Waits only for the slot and not for the end of the show, so that the hide below arrives in
    // the middle of it.
    ASSERT_TRUE(waitFor([&] { return f.view().slotOpen(); }));
    EXPECT_FALSE(f.view().sliding()) << "fading, the picture does not slide";
    // Hidden again while the show still runs: the show's step ends first, then it hides.
    f.s.set("prefStatusViewfinderShown", false);
    EXPECT_TRUE(f.reaches(false, Position::below, true));
}

TEST(VideoStatusPanelView, ADoubleClickMovesTheViewfinderToTheOppositeSide)
{
    PanelFixture f;
    LogCapture log;
    struct Case {
        std::optional<QString> stored;
        QString written;
        QString line;
    };
    // A missing setting and an unknown word such as "sideways" both count as Below, so the
    // opposite written for them is Above.
    const Case cases[] = {
        {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Viewfinder double-clicked: Left → Right")},
        {std::nullopt, QStringLiteral("Above"), QStringLiteral("Viewfinder double-clicked: Below → Above")},
        {QStringLiteral("sideways"), QStringLiteral("Above"), QStringLiteral("Viewfinder double-clicked: Below → Above")},
        {QStringLiteral("Above"), QStringLiteral("Below"), QStringLiteral("Viewfinder double-clicked: Above → Below")},
    };
    for (const Case &c : cases) {
        // No stored value is a case of its own, so the key is removed and not set to an empty
        // text.
        if (c.stored)
            f.s.set("prefStatusViewfinderPosition", *c.stored);
        else
            f.s.f.defaults.remove(QStringLiteral("prefStatusViewfinderPosition"));
        ASSERT_TRUE(f.panel()->onViewfinderDoubleClick) << "set up with the panel";
        // Called directly, without a mouse event and with the viewfinder hidden, to test the
        // choice of side alone. The path from a real double-click is covered further down.
        f.panel()->onViewfinderDoubleClick();
        EXPECT_EQ(f.s.f.defaults.stringValue(QStringLiteral("prefStatusViewfinderPosition")), c.written);
        EXPECT_TRUE(log.messages(QStringLiteral("panel")).contains(c.line)) << c.line.toStdString();
    }
}

TEST(VideoStatusPanelView, TheNetworkLightIsRegisteredOnlyWhileUploading)
{
    PanelFixture f([](StationFixture &s) { s.set("prefRQ7UploadIsRunning", true); });
    const QRectF network = f.panel()->controlFrames().value(VideoStatusPart::kNetwork);
    EXPECT_FALSE(network.isEmpty());
    EXPECT_TRUE(f.part().networkLight()->isVisible());

    f.s.set("prefRQ7UploadIsRunning", false);
    // Compared without a wait, so the part must take in the change at once. A cleared frame and a
    // name that was never registered both read as QRectF(), and neither can be hit.
    EXPECT_EQ(f.panel()->controlFrames().value(VideoStatusPart::kNetwork), QRectF());
    EXPECT_FALSE(f.part().networkLight()->isVisible());
    // The light also gives up its place in the layout, so it is more than a hidden widget.
    EXPECT_TRUE(f.part().cardLayout().network.isEmpty());
}

TEST(VideoStatusPanelView, TheMeterAndTextsAreDrawnAtTheScale)
{
    PanelFixture f([](StationFixture &s) { s.set("prefStatusPanelScale", 1.5); });
    ASSERT_EQ(f.part().width(), 420);
    // Something is drawn where the customer line is, scaled.
    const QImage image = f.part().grab().toImage();
    const QRect customer = f.part().scaledFrame(f.part().cardLayout().customer).toAlignedRect();
    // Magenta is strong red and blue with little green, which rules out white or gray text. One
    // such pixel is enough, and the loops stop there.
    bool inked = false;
    for (int y = customer.top(); y <= customer.bottom() && !inked; ++y) {
        for (int x = customer.left(); x <= customer.right() && !inked; ++x)
            inked = qAlpha(image.pixel(x, y)) > 0 && qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200 &&
                    qGreen(image.pixel(x, y)) < 80;
    }
    EXPECT_TRUE(inked) << "the magenta customer line";

    // The level meter, drawn through the card's painter, fills its place at the scale.
    const QRect meter = f.part().scaledFrame(f.part().cardLayout().meter).toAlignedRect();
    // The reference is taken from the left margin in the same row, so it shows the card's
    // background without the meter.
    const QRgb padding = image.pixel(2, meter.center().y());
    int painted = 0;
    for (int x = meter.left(); x <= meter.right(); ++x)
        painted += image.pixel(x, meter.center().y()) != padding ? 1 : 0;
    // More than half of the row must differ from the background. Asking for the whole width would
    // fail on gaps or on pixels at the rim that happen to match.
    EXPECT_GT(painted, meter.width() / 2);
}

TEST(VideoStatusPanelView, ADoubleClickOnTheVisiblePictureCrossesItOver)
{
    PanelFixture f([](StationFixture &s) { s.set("prefStatusViewfinderShown", true); });
    ASSERT_TRUE(f.reaches(true, Position::below, false)) << "shown at once when the card comes on screen";
    const QRect frame = f.panel()->geometry();
    // The event is sent to the preview inside the viewfinder, the widget lying under the mouse
    // there, so it must find its way from a child up to the panel.
    QWidget *picture = f.view().viewfinder()->preview();
    // Given in the panel's coordinates, so it is turned into a screen position and then into the
    // picture's own.
    const QPointF inside = f.panel()->viewfinderFrame().center();
    ASSERT_FALSE(f.panel()->viewfinderFrame().isEmpty());
    // The second press of a double-click, as the window system delivers it.
    const QPoint screen = f.panel()->mapToGlobal(inside.toPoint());
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(picture->mapFromGlobal(screen)), QPointF(screen),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(picture, &event);
    EXPECT_EQ(f.s.f.defaults.stringValue(QStringLiteral("prefStatusViewfinderPosition")), QStringLiteral("Above"));
    ASSERT_TRUE(f.reaches(true, Position::above, false));
    // Above and below need cards of the same size, so the crossing only exchanges the two parts
    // within an unchanged window.
    EXPECT_EQ(f.panel()->geometry(), frame) << "the card keeps its size and place";
    // With the viewfinder above, the picture is the first thing in the card, 8 points from its top
    // and left edges.
    EXPECT_EQ(f.view().pictureFrame().topLeft(), QPointF(8, 8));
}

TEST(VideoStatusPanelViewOnX11, TheStatusCardStaysStillWhileTheViewfinderOpensAndCrossesUnderAWindowManager)
{
    X11 x11;
    // Without an X server the test is skipped, but a server that has no window manager within 15
    // seconds is a failure.
    if (!x11.available())
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(waitFor([&] { return x11.hasWindowManager(); }, 15s))
        << "no window manager";
    // Left is the demanding side: to open there, the window has to move and grow by the same
    // amount, while opening below or to the right only makes it larger.
    PanelFixture f([](StationFixture &s) { s.set("prefStatusViewfinderPosition", QStringLiteral("Left")); });
    const auto statusOnScreen = [&] { return f.fitter().statusFrame().translated(QPointF(f.panel()->pos())); };
    const QRectF before = statusOnScreen();

    f.s.set("prefStatusViewfinderShown", true);
    ASSERT_TRUE(f.reaches(true, Position::left, false));
    // Waited for, because a window manager applies a new position in its own time, possibly after
    // the view has finished its steps.
    EXPECT_TRUE(waitFor([&] { return statusOnScreen() == before; })) << "the panel grew to the left only";
    EXPECT_EQ(f.panel()->width(), qCeil(f.view().cardGeometry().cardSize.width()));

    const QRect frame = f.panel()->geometry();
    f.s.set("prefStatusViewfinderPosition", QStringLiteral("Right"));
    ASSERT_TRUE(f.reaches(true, Position::right, false));
    EXPECT_EQ(f.panel()->geometry(), frame) << "a crossing keeps the panel where it is";
    EXPECT_GT(stackingIndex(x11, f.panel()), -1);
}

TEST(VideoStatusPanelView, EachPaintStartsFromAClearPanel)
{
    PanelFixture f;
    // What the window held before (an earlier card at another scale) must not
    // show through the translucent backing, nor around the card's corners.
    QImage image(f.view().size(), QImage::Format_ARGB32_Premultiplied);
    // Opaque red stands for the old contents, a color that the card's gray backing cannot be
    // mistaken for.
    image.fill(QColor(255, 0, 0));
    // Empty flags leave out the window background and the child widgets, which the default flags
    // would draw, so just the view's own painting is tested.
    f.view().render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The pixel starts out opaque, and painting over it in the usual blending mode could not make
    // it transparent; zero alpha shows that the view clears first.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "outside the rounded card";
    const QPoint inside = f.view().cardRect().center().toPoint();
    // Taken near the bottom edge in the middle column, away from the rounded corners. A neutral
    // backing has nearly equal red and blue; red shining through would push them apart, and the
    // limit of 40 leaves room for a slight tint.
    const QColor backing = image.pixelColor(inside.x(), f.view().cardRect().bottom() - 4);
    EXPECT_LT(std::abs(backing.red() - backing.blue()), 40) << "no red left under the backing";
}
