// The operator's resize of the Video Status panel, the card's drawing scale and
// the panel's context menu: the part of VideoStatusPanelView that turns a
// Ctrl-drag on the panel's edge into a scale and, on a clearly different
// shape, a turn of the viewfinder to its partner side.
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"

#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelResize.h"
#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quil {

namespace {

using Resize = VideoStatusPanelResize;

// A turn made by a drag holds this long, so a drag near the threshold does not flip back and forth.
constexpr auto kTurnHold = std::chrono::milliseconds(250);
// How often a resize's end is tried again while the viewfinder still moves.
constexpr int kFinishRetryMs = 100;
constexpr int kScaleTickMs = 1000 / 60;

bool hasArea(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

QSizeF VideoStatusPanelView::liveMinimumSize() const
{
    return Resize::liveMinimumSize(m_dragBase, m_statusBase);
}

QSizeF VideoStatusPanelView::cardSize(ViewfinderPosition position, QSizeF base) const
{
    return Resize::cardSize(position, slotOpen(), base, cameraAspect());
}

void VideoStatusPanelView::handleResizeDrag(QSizeF proposed)
{
    if (!m_liveResizing) {
        setLiveResizing(true);
        // From now on the window follows the mouse and fits leave it alone.
        m_fitter.liveResizing = true;
        m_fitter.pinTopLeft = true;
    }
    // A viewfinder step in progress owns the layout; the window still takes the size.
    if (busy())
        return;
    if (!m_dragBase && hasArea(m_statusBase))
        m_dragBase = m_statusBase;
    if (!m_dragBase || !hasArea(proposed))
        return;

    Resize::Viewfinder viewfinder;
    viewfinder.shown = viewfinderShown();
    viewfinder.slotOpen = slotOpen();
    viewfinder.tucked = tucked();
    viewfinder.position = layoutPosition();
    viewfinder.aspect = cameraAspect();
    const auto now = std::chrono::steady_clock::now();
    const bool mayTurn = !m_lastTurnAt || now - *m_lastTurnAt >= kTurnHold;
    const Resize::DragStep step = Resize::dragStep(proposed, *m_dragBase, viewfinder, mayTurn);
    if (step.turnedTo) {
        Log::shared().info("panel", QStringLiteral("Video Status corner drag: %1 → %2")
                                        .arg(rawValue(layoutPosition()), rawValue(*step.turnedTo)));
        m_lastTurnAt = now;
        setLayoutPosition(*step.turnedTo);
        // The setting follows the layout, so the motion finds nothing left to do.
        setViewfinderPosition(*step.turnedTo);
    }
    applyScale(step.scale);
}

void VideoStatusPanelView::applyScale(qreal scale)
{
    const std::optional<qreal> next = Resize::changedScale(panelScale(), scale);
    if (!next)
        return;
    const qreal current = effectiveScale();
    // The card grows and shrinks from the panel's top-left corner until whoever ends the scaling lets go.
    m_fitter.pinTopLeft = true;
    if (hasArea(m_statusSize)) {
        const ViewfinderGeometry predicted = ViewfinderGeometry::forCard(
            layoutPosition(), slotOpen(), m_statusSize * (*next / current), cameraAspect());
        m_fitter.applyLayout(predicted.cardSize, predicted.statusFrame());
    }
    setPanelScale(*next);
}

void VideoStatusPanelView::handleResizeEnded()
{
    finishResize();
    Log::shared().info("panel", QStringLiteral("Video Status resized to %1%, viewfinder %2")
                                    .arg(Resize::percentage(panelScale()))
                                    .arg(viewfinderShown() ? rawValue(layoutPosition()) : QStringLiteral("hidden")));
}

void VideoStatusPanelView::finishResize()
{
    const bool settled =
        !busy() && (viewfinderPosition() == layoutPosition() || !viewfinderShown() || !slotOpen());
    if (!settled) {
        // A viewfinder step or a turn is still under way; the card is measured again once it ends.
        if (!m_finishRetry) {
            m_finishRetry = new QTimer(this);
            m_finishRetry->setSingleShot(true);
            m_finishRetry->setInterval(kFinishRetryMs);
            connect(m_finishRetry, &QTimer::timeout, this, &VideoStatusPanelView::finishResize);
        }
        m_finishRetry->start();
        return;
    }
    m_dragBase.reset();
    if (!m_liveResizing) {
        m_fitter.pinTopLeft = false;
        return;
    }
    const ViewfinderGeometry exact =
        ViewfinderGeometry::forCard(layoutPosition(), slotOpen(), m_statusBase * effectiveScale(), cameraAspect());
    QPointer<VideoStatusPanelView> self(this);
    m_fitter.finishLiveResize(exact.cardSize, exact.statusFrame(), [self] {
        if (self)
            self->setLiveResizing(false);
    });
}

void VideoStatusPanelView::animateScale(qreal to, std::chrono::milliseconds duration)
{
    const qreal target = Resize::effectiveScale(to);
    const qreal from = effectiveScale();
    // A new target replaces a scaling still under way.
    if (m_scaleTimer) {
        m_scaleTimer->stop();
        m_scaleTimer->deleteLater();
    }
    if (std::abs(target - from) < Resize::kScaleStep || !hasArea(m_statusBase) || duration.count() <= 0) {
        applyScale(to);
        m_fitter.pinTopLeft = false;
        return;
    }

    const QSizeF base = m_statusBase;
    const ViewfinderPosition position = layoutPosition();
    const bool open = slotOpen();
    const qreal aspect = cameraAspect();
    m_fitter.pinTopLeft = true;
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kScaleTickMs);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    connect(timer, &QTimer::timeout, this, [=, this] {
        const qreal t = std::min(1.0, qreal(started->elapsed()) / qreal(duration.count()));
        // The last tick lands on the target itself, not on a sum that misses it by a rounding.
        const qreal scale = t < 1 ? from + (target - from) * Resize::eased(t) : target;
        const ViewfinderGeometry geometry = ViewfinderGeometry::forCard(position, open, base * scale, aspect);
        m_fitter.applyLayout(geometry.cardSize, geometry.statusFrame());
        setPanelScale(scale);
        if (t >= 1) {
            timer->stop();
            timer->deleteLater();
            m_fitter.pinTopLeft = false;
        }
    });
    m_scaleTimer = timer;
    timer->start();
}

void VideoStatusPanelView::resetToActualSize()
{
    animateScale(1.0, std::chrono::milliseconds(300));
    Log::shared().info("panel", QStringLiteral("Video Status back to actual size"));
}

QMenu *VideoStatusPanelView::panelMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Show Station Window"), menu, [] { StationNavigation::showStationWindow(); });
    menu->addSeparator();

    QAction *show = menu->addAction(QStringLiteral("Show Viewfinder"));
    show->setCheckable(true);
    show->setChecked(viewfinderShown());
    connect(show, &QAction::triggered, this, [this] { setViewfinderShown(!viewfinderShown()); });
    menu->addSeparator();

    menu->addSection(QStringLiteral("Viewfinder Position"));
    for (const ViewfinderPosition side : allViewfinderPositions()) {
        QAction *item = menu->addAction(rawValue(side));
        item->setCheckable(true);
        item->setChecked(viewfinderPosition() == side);
        connect(item, &QAction::triggered, this, [this, side] {
            // The side first, so a hidden viewfinder comes out straight there.
            setViewfinderPosition(side);
            if (!viewfinderShown())
                setViewfinderShown(true);
        });
    }
    menu->addSeparator();

    if (const std::optional<QString> size = Resize::sizeMenuTitle(panelScale()))
        menu->addAction(*size)->setEnabled(false);
    QAction *actual = menu->addAction(QStringLiteral("Actual Size (100%)"));
    actual->setEnabled(!Resize::isActualSize(panelScale()));
    connect(actual, &QAction::triggered, this, &VideoStatusPanelView::resetToActualSize);
    return menu;
}

} // namespace quil
