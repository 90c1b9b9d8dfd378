/*
 * Draws the Video Status card and moves its two parts, the status card and the live picture, as
 * stored settings, the camera's picture size and the window's size change. A double-click only
 * writes a setting; the change signal comes back through onSettingChanged, and syncViewfinder
 * turns the difference into one step. A timed step marks m_motion busy, runs a timer or animation,
 * then clears the mark and syncs again. relayout places both children and reports changed geometry
 * to the fitter, and paintEvent reads the same state. Viewfinder settings are followed from setUp
 * on.
 */
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/StatusPanel/Geometry/CardBackingMask.h"
#include "CameraStation/StatusPanel/Geometry/CardBackingShape.h"
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelResize.h"
#include "CameraStation/StatusPanel/ResizeGrip.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "CameraStation/StatusPanel/VideoStatusPart.h"
#include "CameraStation/StatusPanel/VideoStatusViewfinder.h"
#include "Common/CameraStationSettings.h"
#include "Common/UploadSettings.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace quil {

namespace {

using namespace std::chrono_literals;


constexpr qreal kDefaultAspect = 16.0 / 9.0;
// How far the status card dims and blurs while the viewfinder crosses; runCrossing eases to these
// values during the move and back to 1 and 0 afterwards.
constexpr qreal kCrossDim = 0.35;
constexpr qreal kCrossBlur = 2.5;
constexpr int kGripFadeMs = 150;

// Quadratic curves: at half of the duration EaseIn has covered a quarter of the way, EaseOut three
// quarters, EaseInOut one half. None falls out of the switch to a linear run.
QEasingCurve easingFor(ViewfinderMotion::Curve curve)
{
    switch (curve) {
    case ViewfinderMotion::Curve::EaseIn:
        return QEasingCurve::InQuad;
    case ViewfinderMotion::Curve::EaseOut:
        return QEasingCurve::OutQuad;
    case ViewfinderMotion::Curve::EaseInOut:
        return QEasingCurve::InOutQuad;
    case ViewfinderMotion::Curve::None:
        break;
    }
    return QEasingCurve::Linear;
}

// Progress 0 gives `from` and 1 gives `to`; mix(1, 0.35, 0.5) is 0.675. The value is not clamped,
// so progress outside 0 to 1 overshoots.
qreal mix(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

QPointF mix(QPointF from, QPointF to, qreal progress)
{
    return from + (to - from) * progress;
}

// The backing stays slightly see-through, so painting it twice over one spot shows: two layers at
// 0.94 cover about 0.996. paintEvent keeps its areas apart for that reason.
QColor materialColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Window);
    color.setAlphaF(0.94f);
    return color;
}

// White at 15 percent: 0.15 * 255 is 38.25, rounded to an alpha of 38.
QColor edgeColor()
{
    return QColor(255, 255, 255, qRound(0.15 * 255));
}

} // namespace

VideoStatusPanelView::VideoStatusPanelView(CameraStationModel &model, VideoStatusPanelFitter &fitter, QWidget *parent)
    : QWidget(parent), m_model(model), m_fitter(fitter)
{
    setObjectName(QStringLiteral("videoStatusPanelView"));
    // relayout and cardGeometry use m_part without a null check, so it is made before the
    // connections that can lead to them, and stays a child of the view for its whole life.
    m_part = new VideoStatusPart(model, *this, fitter, this);

    connect(m_part, &VideoStatusPart::naturalSizeChanged, this, &VideoStatusPanelView::relayout);
    // A newly applied camera configuration can change the picture's aspect, and with it the slot
    // and the card size.
    connect(&model.capture(), &CaptureController::appliedChanged, this, &VideoStatusPanelView::relayout);
    connect(&defaults(), &UserDefaults::changed, this, &VideoStatusPanelView::onSettingChanged);
}

// Stopping an animation by hand emits no finished signal, so a step cut short here does not go on
// to completion, relayout or another sync. The panel's callbacks capture this view and are cleared
// because the panel may outlive it.
VideoStatusPanelView::~VideoStatusPanelView()
{
    // Nothing may call back into a view that is going.
    if (m_step)
        m_step->stop();
    if (m_scaleTimer)
        m_scaleTimer->stop();
    if (VideoStatusPanelWindow *panel = panelWindow()) {
        panel->onViewfinderDoubleClick = nullptr;
        panel->onResizeDrag = nullptr;
        panel->onResizeEnded = nullptr;
        panel->liveMinSize = nullptr;
    }
}

UserDefaults &VideoStatusPanelView::defaults() const
{
    return m_model.defaults();
}

// Null while the view is not inside a VideoStatusPanelWindow, so the result has to be checked
// before use.
VideoStatusPanelWindow *VideoStatusPanelView::panelWindow() const
{
    return qobject_cast<VideoStatusPanelWindow *>(window());
}

bool VideoStatusPanelView::viewfinderShown() const
{
    return CameraStationSettings::statusViewfinderShown.read(defaults());
}

// Writes the setting and touches no state here; the animation starts when the change signal
// reaches onSettingChanged.
void VideoStatusPanelView::setViewfinderShown(bool shown)
{
    defaults().set(CameraStationSettings::statusViewfinderShown.key(), shown);
}

// A stored value that names no position reads as below. swapViewfinderSide uses the same fallback,
// so both agree on the current side.
ViewfinderPosition VideoStatusPanelView::viewfinderPosition() const
{
    return viewfinderPositionFromRaw(CameraStationSettings::statusViewfinderPosition.read(defaults())).value_or(ViewfinderPosition::below);
}

void VideoStatusPanelView::setViewfinderPosition(ViewfinderPosition position)
{
    defaults().set(CameraStationSettings::statusViewfinderPosition.key(), rawValue(position));
}

ViewfinderShowStyle VideoStatusPanelView::showStyle() const
{
    return viewfinderShowStyleFromRaw(CameraStationSettings::statusViewfinderShowStyle.read(defaults())).value_or(ViewfinderShowStyle::slide);
}

bool VideoStatusPanelView::uploading() const
{
    return UploadSettings::uploadIsRunning.read(defaults());
}

qreal VideoStatusPanelView::panelScale() const
{
    return CameraStationSettings::statusPanelScale.read(defaults());
}

void VideoStatusPanelView::setPanelScale(qreal scale)
{
    defaults().set(CameraStationSettings::statusPanelScale.key(), scale);
}

qreal VideoStatusPanelView::effectiveScale() const
{
    return VideoStatusPanelResize::effectiveScale(panelScale());
}

// A size of 1920 by 1080 gives about 1.78. Width and height must both be at least 1, which keeps a
// zero height out of the division and a zero aspect out of the layout.
qreal VideoStatusPanelView::cameraAspect() const
{
    const std::optional<CaptureApplied> applied = m_model.capture().applied();
    if (applied && applied->size && applied->size->width >= 1 && applied->size->height >= 1)
        return qreal(applied->size->width) / qreal(applied->size->height);
    return kDefaultAspect;
}

// Uses the layout position the state has now. During a crossing that is already the destination
// side; since the card size is the same on both, cardRect stays right while the parts move.
ViewfinderGeometry VideoStatusPanelView::cardGeometry() const
{
    const QSizeF status = m_part->naturalSize() * effectiveScale();
    return ViewfinderGeometry::forCard(m_motion.layoutPosition, m_motion.slotOpen, status, cameraAspect(), kInset);
}

// In a view 300 wide a 280-wide card starts at x = 10. A card wider than the view gets a negative
// origin and is cut equally on both sides, as can happen until the panel has been fitted.
QRectF VideoStatusPanelView::cardRect() const
{
    const QSizeF card = cardGeometry().cardSize;
    return QRectF(QPointF((width() - card.width()) / 2, (height() - card.height()) / 2), card);
}

// Derives the values from the state, then blends them with the start of a running tuck: opacity
// going from 0 to 1 is 0.25 at progress 0.25. As the blend is what comes back, a snapshot taken
// through this function matches what is on screen.
VideoStatusPanelView::Drawing VideoStatusPanelView::drawing() const
{
    Drawing now{ViewfinderMotion::pictureOpacity(m_motion), ViewfinderMotion::tuckOffset(m_motion, m_slotSize),
                ViewfinderMotion::reveal(m_motion), ViewfinderMotion::extensionOpacity(m_motion)};
    if (!m_tuckFrom)
        return now;
    const qreal p = m_tuckProgress;
    return {mix(m_tuckFrom->pictureOpacity, now.pictureOpacity, p), mix(m_tuckFrom->tuckOffset, now.tuckOffset, p),
            mix(m_tuckFrom->reveal, now.reveal, p), mix(m_tuckFrom->extensionOpacity, now.extensionOpacity, p)};
}

void VideoStatusPanelView::setUp()
{
    // Set before the first sync, so later changes of the viewfinder settings are followed; those
    // that came earlier were skipped in onSettingChanged because the sync below reads the stored
    // values anyway.
    m_setUp = true;
    syncViewfinder(ViewfinderMotion::Animation::Immediate);
    m_fitter.setStatusScale(effectiveScale());
    m_fitter.installResizeHandlers([this](QSizeF size) { handleResizeDrag(size); }, [this] { handleResizeEnded(); },
                                   [this] { return liveMinimumSize(); });
    if (VideoStatusPanelWindow *panel = panelWindow())
        panel->onViewfinderDoubleClick = [this] { swapViewfinderSide(); };
    followResizeHint();
    // The sync above lays out only if it changed something; this call makes sure the children are
    // placed and the geometry is reported in any case.
    relayout();
}

void VideoStatusPanelView::followResizeHint()
{
    VideoStatusPanelWindow *panel = panelWindow();
    // setUp is public and could run again; a second connection would start two fades for one
    // change of the hint.
    if (!panel || m_hintConnection)
        return;
    m_hintConnection = connect(panel, &VideoStatusPanelWindow::resizeHintArmedChanged, this, [this](bool armed) {
        if (m_gripFade)
            m_gripFade->stop();
        auto *fade = new QVariantAnimation(this);
        m_gripFade = fade;
        fade->setDuration(kGripFadeMs);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        // Starts from the opacity reached so far, so a hint that flips in the middle of a fade
        // turns round without a jump.
        fade->setStartValue(m_gripOpacity);
        fade->setEndValue(armed ? 1.0 : 0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_gripOpacity = value.toReal();
            // Repaints just the bottom-right 20 by 20 corner. The grip's size plus its padding
            // must fit in there, or part of it would keep an old opacity.
            update(QRect(width() - 20, height() - 20, 20, 20));
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void VideoStatusPanelView::onSettingChanged(const QString &key)
{
    // The show style is not watched: syncViewfinder reads it afresh, so a new style counts from
    // the next step on.
    if (key == CameraStationSettings::statusViewfinderShown.key() || key == CameraStationSettings::statusViewfinderPosition.key()) {
        if (m_setUp)
            syncViewfinder(ViewfinderMotion::Animation::Animated);
    } else if (key == CameraStationSettings::statusPanelScale.key()) {
        // Works before setUp too, since the scale needs no motion state. The fitter learns the new
        // scale before relayout reports frames measured with it.
        m_fitter.setStatusScale(effectiveScale());
        relayout();
    }
}

// Changes painting only: paintEvent fills the whole view while this is set and draws the card's
// own shape otherwise, so a repaint is enough.
void VideoStatusPanelView::setLiveResizing(bool resizing)
{
    if (m_liveResizing == resizing)
        return;
    m_liveResizing = resizing;
    update();
}

void VideoStatusPanelView::setLayoutPosition(ViewfinderPosition position)
{
    if (m_motion.layoutPosition == position)
        return;
    m_motion.layoutPosition = position;
    relayout();
}

void VideoStatusPanelView::reportStatusFrame(const QRectF &frame)
{
    m_fitter.updateStatusFrame(frame);
    m_statusSize = frame.size();
    const qreal scale = effectiveScale();
    // Divides the scale out again: a frame 420 wide at scale 1.5 has a base of 280. The frame must
    // therefore have been laid out with the scale that is in effect now.
    m_statusBase = QSizeF(frame.width() / scale, frame.height() / scale);
}

void VideoStatusPanelView::updatePictureFrame(const QRectF &frame)
{
    m_pictureFrame = frame;
    publishViewfinderFrame();
}

// Converts the picture from card to panel coordinates by adding the card's origin in the view and
// the view's origin in the panel. An empty rectangle is sent while the slot is closed or the
// picture is tucked.
void VideoStatusPanelView::publishViewfinderFrame()
{
    VideoStatusPanelWindow *panel = panelWindow();
    if (!panel)
        return;
    // A double-click only counts on a picture that shows.
    panel->setViewfinderFrame(m_motion.slotOpen && !m_motion.tucked
                                  ? m_pictureFrame.translated(cardRect().topLeft() + QPointF(mapTo(panel, QPoint())))
                                  : QRectF());
}

// Can be called at any time and as often as needed, since it computes everything from the current
// state: animation ticks, resizes and setting changes all end here. The children get whole-pixel
// rectangles that enclose the exact ones, while the reports keep the exact values.
void VideoStatusPanelView::relayout()
{
    const qreal scale = effectiveScale();
    m_part->setScale(scale);
    const QSizeF status = m_part->naturalSize() * scale;
    const qreal aspect = cameraAspect();
    const ViewfinderGeometry geometry =
        ViewfinderGeometry::forCard(m_motion.layoutPosition, m_motion.slotOpen, status, aspect, kInset);
    QRectF slot = geometry.slot;
    QPointF statusOrigin = geometry.statusOrigin;
    // The state already holds the destination, so the parts are drawn on the way from the side
    // being left: an origin going from y = 10 to y = 110 is at 35 when progress is 0.25. The slot
    // keeps the destination's size.
    if (m_crossFrom) {
        // Same card size on both sides of one axis: only the two parts move.
        const ViewfinderGeometry from =
            ViewfinderGeometry::forCard(*m_crossFrom, m_motion.slotOpen, status, aspect, kInset);
        slot.moveTopLeft(mix(from.slot.topLeft(), geometry.slot.topLeft(), m_crossProgress));
        statusOrigin = mix(from.statusOrigin, geometry.statusOrigin, m_crossProgress);
    }
    const QPointF card((width() - geometry.cardSize.width()) / 2, (height() - geometry.cardSize.height()) / 2);
    const QRectF statusFrame(statusOrigin, status);
    m_part->setGeometry(QRectF(card + statusOrigin, status).toAlignedRect());

    const Drawing drawn = drawing();
    // The picture exists only while the card has room for it: a closed slot
    // costs the camera no preview and the main thread no frames.
    if (m_motion.slotOpen && !m_viewfinder) {
        m_viewfinder = new VideoStatusViewfinder(m_model.capture(), *this, this);
        // The picture comes and goes behind the status card.
        m_viewfinder->stackUnder(m_part);
    } else if (!m_motion.slotOpen && m_viewfinder) {
        // deleteLater waits for the event loop, so the picture is hidden at once. The pointer is
        // cleared too, which lets a reopened slot create a new one.
        m_viewfinder->hide();
        m_viewfinder->deleteLater();
        m_viewfinder = nullptr;
        m_pictureOpacity = nullptr; // went with it
    }
    if (m_viewfinder) {
        const QRectF picture = slot.translated(drawn.tuckOffset);
        m_viewfinder->setGeometry(QRectF(card + picture.topLeft(), slot.size()).toAlignedRect());
        // Tells the picture which part of it lies under the status card, in its own coordinates: a
        // status card at y = 10 and a picture at y = 60 give a covered rectangle starting at y =
        // -50. Without an offset nothing is covered.
        m_viewfinder->setCovered(drawn.tuckOffset.isNull() ? QRectF() : statusFrame.translated(-picture.topLeft()));
        const bool pictureShows = drawn.pictureOpacity > 0 && !slot.isEmpty();
        if (pictureShows && drawn.pictureOpacity < 1) {
            if (!m_pictureOpacity) {
                m_pictureOpacity = new QGraphicsOpacityEffect(m_viewfinder);
                m_viewfinder->setGraphicsEffect(m_pictureOpacity);
            }
            m_pictureOpacity->setOpacity(drawn.pictureOpacity);
        } else if (m_pictureOpacity) {
            // A picture at rest draws straight, without the effect's extra pass.
            m_viewfinder->setGraphicsEffect(nullptr);
            // setGraphicsEffect deletes the effect it replaces, so the pointer must be cleared
            // with it or the next fade would use a dead object.
            m_pictureOpacity = nullptr;
        }
        m_viewfinder->setVisible(pictureShows);
        // A tucked picture lets clicks through to what lies beneath it.
        m_viewfinder->setAttribute(Qt::WA_TransparentForMouseEvents, m_motion.tucked);
    }

    m_slotSize = slot.size();
    if (m_reportedPicture != slot) {
        m_reportedPicture = slot;
        updatePictureFrame(slot);
    } else {
        // Sent even when the slot is unchanged, because the card's origin in the view or the
        // tucked flag may have changed since.
        publishViewfinderFrame();
    }
    if (m_reportedStatus != statusFrame) {
        // Stored before the report goes out, so a relayout set off by the report itself would not
        // send the same frame again. The empty optional makes the first pass report.
        m_reportedStatus = statusFrame;
        reportStatusFrame(statusFrame);
    }
    if (m_reportedCard != geometry.cardSize) {
        m_reportedCard = geometry.cardSize;
        m_fitter.updateCardSize(geometry.cardSize);
    }
    update();
}

// Carries out the single step that ViewfinderMotion::next chooses and returns without waiting for
// it. Timed steps call this again at their end, so a longer change runs as a chain, and because
// the settings are read on each call, a change made during a step is taken up afterwards.
void VideoStatusPanelView::syncViewfinder(ViewfinderMotion::Animation animation)
{
    const ViewfinderMotion::Settings settings{viewfinderShown(), viewfinderPosition(), showStyle()};
    const ViewfinderMotion::Step step = ViewfinderMotion::next(m_motion, settings, animation);
    switch (step.kind) {
    case ViewfinderMotion::Kind::Wait:
        return;
    case ViewfinderMotion::Kind::Adopt:
        m_motion = step.next;
        // The state is replaced as a whole, so a blend from an earlier tuck would mix in values
        // that no longer belong to it.
        m_tuckFrom.reset();
        relayout();
        return;
    case ViewfinderMotion::Kind::Nothing:
        // There is no step to animate, but the side may still differ; it is taken over directly.
        setLayoutPosition(step.next.layoutPosition);
        return;
    case ViewfinderMotion::Kind::OpenSlot:
        // The slot opens with the picture still tucked, so the panel gets its new size first and
        // the picture comes out in a later step.
        m_motion.tucked = true;
        m_motion.sliding = step.next.sliding;
        relayoutSlot(true, step.next.layoutPosition);
        settleAfterRelayout();
        return;
    case ViewfinderMotion::Kind::CloseSlot:
        m_motion.sliding = false;
        // Closes the slot on the side where it is, even if the setting names another one by now.
        relayoutSlot(false, m_motion.layoutPosition);
        settleAfterRelayout();
        return;
    case ViewfinderMotion::Kind::Tuck:
        // Set before runTuckAnimation takes its snapshot, so the start and the end of the blend
        // are computed with the same value.
        m_motion.sliding = step.next.sliding;
        runTuckAnimation(step.curve, step.duration, [this] { m_motion.tucked = true; });
        return;
    case ViewfinderMotion::Kind::Untuck:
        // `sliding` keeps its value until the picture is fully out; clearing it earlier would
        // change the end of the blend while it runs.
        runTuckAnimation(step.curve, step.duration, [this] { m_motion.tucked = false; },
                         [this] { m_motion.sliding = false; });
        return;
    case ViewfinderMotion::Kind::Cross:
        runCrossing(step.next.layoutPosition);
        return;
    }
}

// Hands the fitter the coming layout before the state changes, so the panel does not have to wait
// for the reports relayout sends. Until a status frame has been reported the size is empty and the
// prediction is skipped.
void VideoStatusPanelView::relayoutSlot(bool open, ViewfinderPosition position)
{
    if (m_statusSize.width() > 0 && m_statusSize.height() > 0) {
        // The fitter keeps the status card still, so the panel grows or shrinks on the viewfinder's side.
        const ViewfinderGeometry predicted =
            ViewfinderGeometry::forCard(position, open, m_statusSize, cameraAspect(), kInset);
        m_fitter.applyLayout(predicted.cardSize, predicted.statusFrame());
    }
    m_motion.slotOpen = open;
    m_motion.layoutPosition = position;
    relayout();
}

void VideoStatusPanelView::settleAfterRelayout()
{
    m_motion.busy = true;
    // Lets the new layout be measured and fitted before the next step.
    QTimer::singleShot(ViewfinderMotion::kSettle, this, [this] {
        // Cleared before the sync, so that the next step is chosen from an idle state. With the
        // view as the timer's context, the call is dropped if the view is gone by then.
        m_motion.busy = false;
        syncViewfinder(ViewfinderMotion::Animation::Animated);
    });
}

// `change` runs once, straight away, between the snapshot and the animation: the state holds the
// end values from the start, and drawing() leads the picture there. `completion` is copied and may
// be empty.
void VideoStatusPanelView::runTuckAnimation(ViewfinderMotion::Curve curve, std::chrono::milliseconds duration,
                                            const std::function<void()> &change,
                                            const std::function<void()> &completion)
{
    m_motion.busy = true;
    const Drawing from = drawing();
    change();
    m_tuckFrom = from;
    m_tuckProgress = 0;
    auto *animation = new QVariantAnimation(this);
    m_step = animation;
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easingFor(curve));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_tuckProgress = value.toReal();
        relayout();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, completion] {
        // Dropping the snapshot makes drawing() return the plain state, so the relayout below
        // lands on the exact end values.
        m_tuckFrom.reset();
        m_tuckProgress = 1;
        if (completion)
            completion();
        relayout();
        m_motion.busy = false;
        syncViewfinder(ViewfinderMotion::Animation::Animated);
    });
    // Lays out at progress 0, so the changed state does not show its end values before the first
    // tick.
    relayout();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs in three parts under one busy mark: the parts change places in 450 ms while the status card
// dims and blurs, the card fades back, then a pause follows before the frame is released and the
// next sync runs.
void VideoStatusPanelView::runCrossing(ViewfinderPosition to)
{
    m_motion.busy = true;
    // The card keeps its size: the panel stays still while the two change places.
    m_fitter.holdFrame = true;
    // Must be read before layoutPosition is overwritten below, as it is the only record of the
    // side being left.
    m_crossFrom = m_motion.layoutPosition;
    m_crossProgress = 0;
    m_motion.layoutPosition = to;
    m_crossing = true;
    m_blur = new QGraphicsBlurEffect(m_part);
    m_blur->setBlurRadius(0);
    m_part->setGraphicsEffect(m_blur);

    auto *cross = new QVariantAnimation(this);
    m_step = cross;
    cross->setDuration(450);
    cross->setEasingCurve(QEasingCurve::InOutQuad);
    cross->setStartValue(0.0);
    cross->setEndValue(1.0);
    connect(cross, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_crossProgress = value.toReal();
        // Halfway through, the status card has an opacity of 0.675 and a blur radius of 1.25.
        m_part->setOpacity(mix(1, kCrossDim, m_crossProgress));
        if (m_blur)
            m_blur->setBlurRadius(mix(0, kCrossBlur, m_crossProgress));
        relayout();
    });
    connect(cross, &QVariantAnimation::finished, this, [this] {
        m_crossFrom.reset();
        m_crossProgress = 1;
        m_crossing = false;
        relayout();
        auto *back = new QVariantAnimation(this);
        // m_step now points to the fade back, so the destructor stops whichever of the two
        // animations is running.
        m_step = back;
        back->setDuration(int(ViewfinderMotion::kCrossFadeBack.count()));
        back->setEasingCurve(QEasingCurve::OutQuad);
        back->setStartValue(0.0);
        back->setEndValue(1.0);
        connect(back, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const qreal p = value.toReal();
            m_part->setOpacity(mix(kCrossDim, 1, p));
            if (m_blur)
                m_blur->setBlurRadius(mix(kCrossBlur, 0, p));
        });
        connect(back, &QVariantAnimation::finished, this, [this] {
            m_part->setOpacity(1);
            // Removing the effect deletes it; m_blur is a plain pointer and has to be cleared
            // right after, since the tick handlers test it.
            m_part->setGraphicsEffect(nullptr);
            m_blur = nullptr;
            QTimer::singleShot(ViewfinderMotion::kCrossHold, this, [this] {
                m_fitter.holdFrame = false;
                m_motion.busy = false;
                syncViewfinder(ViewfinderMotion::Animation::Animated);
            });
        });
        back->start(QAbstractAnimation::DeleteWhenStopped);
    });
    relayout();
    cross->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only the setting is written; the move itself starts in onSettingChanged, just as for a change
// made elsewhere.
void VideoStatusPanelView::swapViewfinderSide()
{
    const ViewfinderPosition current =
        viewfinderPositionFromRaw(CameraStationSettings::statusViewfinderPosition.read(defaults())).value_or(ViewfinderPosition::below);
    const ViewfinderPosition other = ViewfinderMotion::opposite(current);
    Log::shared().info("panel", QStringLiteral("Viewfinder double-clicked: ") + rawValue(current) +
                                    QStringLiteral(" → ") + rawValue(other));
    defaults().set(CameraStationSettings::statusViewfinderPosition.key(), rawValue(other));
}

void VideoStatusPanelView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The panel is see-through around the card: what an earlier, differently
    // scaled card left here must go, or the translucent backing shows it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor material = materialColor(palette());
    // While the operator drags, the backing fills the view to its edges instead of following the
    // card, so it matches the window at any size.
    if (m_liveResizing) {
        const QRectF whole = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(whole, kCornerRadius, kCornerRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(edgeColor(), 1));
        painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    } else {
        const QRectF card = cardRect();
        const Drawing drawn = drawing();
        const CardBackingShape shape{m_motion.layoutPosition, m_statusSize, drawn.reveal, 0};
        const CardBackingMask mask{m_motion.layoutPosition, m_statusSize, drawn.extensionOpacity};
        const CardBackingMask::Rects masked = mask.rectsIn(card.size());
        QPainterPath statusPart;
        statusPart.addRoundedRect(masked.status.translated(card.topLeft()), CardBackingMask::kCornerRadius,
                                  CardBackingMask::kCornerRadius);
        // Draws the same full backing through a clip, with fill and edge at one opacity. An empty
        // path means no clip. The saved painter state keeps clip and opacity from reaching the
        // grip below.
        const auto paintBacking = [&](const QPainterPath &clip, qreal opacity) {
            painter.save();
            if (!clip.isEmpty())
                painter.setClipPath(clip, Qt::IntersectClip);
            painter.setOpacity(opacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(material);
            painter.drawPath(shape.pathIn(card));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(edgeColor(), 1));
            painter.drawPath(shape.inset(0.5).pathIn(card));
            painter.restore();
        };
        if (masked.extension.isEmpty() || drawn.extensionOpacity <= 0) {
            paintBacking(statusPart, 1);
        } else if (drawn.extensionOpacity >= 1) {
            // The whole mask shows: it cuts nothing from the backing, which is
            // repainted under every frame of the picture.
            paintBacking(QPainterPath(), 1);
        } else {
            paintBacking(statusPart, 1);
            QPainterPath extension;
            extension.addRect(masked.extension.translated(card.topLeft()));
            // The status card's area is cut out of the extension, as painting the translucent
            // material twice there would make it denser than the rest.
            paintBacking(extension.subtracted(statusPart), drawn.extensionOpacity);
        }
    }
    if (m_gripOpacity > 0) {
        painter.setOpacity(m_gripOpacity);
        // The grip sits in the corner of the view, not of the card, and must agree with the area
        // that followResizeHint repaints.
        const QPointF corner = QPointF(width(), height()) - QPointF(ResizeGrip::kPadding, ResizeGrip::kPadding);
        ResizeGrip::paint(painter,
                          QRectF(corner - QPointF(ResizeGrip::kSize, ResizeGrip::kSize),
                                 QSizeF(ResizeGrip::kSize, ResizeGrip::kSize)),
                          palette().color(QPalette::WindowText));
    }
}

void VideoStatusPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card is centred in the view, so a new size moves both children and the frame published
    // for double-clicks even when the card itself is unchanged.
    relayout();
}

void VideoStatusPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows skip this and keep the motion state as it is.
    if (!m_setUp)
        setUp();
}

} // namespace quil
