/*
 * Keeps the panel window as large as the card its view draws and remembers where it stands.
 * Reports of the card size and status frame are stored and merged into one queued fitPanel, which
 * gathers the window and screen values, asks VideoStatusPanelFit for a frame and applies it. Moves
 * and resizes after the first fit are written to the defaults. During an operator resize
 * liveResizing holds off ordinary fits until finishLiveResize has animated the panel to its final
 * frame.
 */
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"

#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelFit.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace quil {

namespace {

std::optional<QRectF> visibleAreaOf(const QWidget *panel)
{
    QScreen *screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return QRectF(screen->availableGeometry());
}

} // namespace

VideoStatusPanelFitter::VideoStatusPanelFitter(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
}

VideoStatusPanelFitter::~VideoStatusPanelFitter()
{
    // Stopped short of its end, the animation emits no finished signal, so its completion does not
    // run during teardown.
    if (m_finishing)
        m_finishing->stop();
    if (m_panel)
        m_panel->removeEventFilter(this);
}

std::optional<QPointF> VideoStatusPanelFitter::readSavedPanelTopLeft(const UserDefaults &defaults)
{
    const QString text = defaults.stringValue(kSavedFrameKey);
    QScreen *primary = QGuiApplication::primaryScreen();
    if (text.isEmpty() || !primary)
        return std::nullopt;
    return VideoStatusPanelFit::savedTopLeft(text, primary->geometry());
}

void VideoStatusPanelFitter::setPanel(VideoStatusPanelWindow *panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (panel)
        panel->installEventFilter(this);
}

bool VideoStatusPanelFitter::eventFilter(QObject *watched, QEvent *event)
{
    // Where the operator leaves the panel is where it opens next time; the
    // transparent frame before the first fit is not a place anyone chose.
    if (watched == m_panel && hasFitted() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        saveFrame();
    return QObject::eventFilter(watched, event);
}

void VideoStatusPanelFitter::saveFrame()
{
    // Both callers make sure that m_panel is set. Read-only defaults leave the saved place as it
    // was.
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary || m_defaults.isReadOnly())
        return;
    QScreen *screen = m_panel->screen() ? m_panel->screen() : primary;
    m_defaults.set(kSavedFrameKey,
                   VideoStatusPanelFit::savedFrameText(QRectF(m_panel->geometry()), primary->geometry(),
                                                       screen->geometry()));
}

void VideoStatusPanelFitter::updateStatusFrame(const QRectF &frame)
{
    m_statusFrame = frame;
    // Control rectangles are placed relative to the status frame, so they follow it at once,
    // before the queued fit.
    publishControlFrames();
    scheduleRefit();
}

void VideoStatusPanelFitter::updateCardSize(QSizeF size)
{
    m_cardSize = size;
    scheduleRefit();
}

void VideoStatusPanelFitter::setControlFrame(const QRectF &frame, const QString &name)
{
    m_innerControlFrames.insert(name, frame);
    publishControlFrames();
}

void VideoStatusPanelFitter::setStatusScale(qreal scale)
{
    m_statusScale = scale;
    publishControlFrames();
}

void VideoStatusPanelFitter::installResizeHandlers(std::function<void(QSizeF)> onDrag, std::function<void()> onEnded,
                                                   std::function<QSizeF()> minSize)
{
    // Without a panel the handlers are dropped, so setPanel has to come first.
    if (!m_panel)
        return;
    m_panel->onResizeDrag = std::move(onDrag);
    m_panel->onResizeEnded = std::move(onEnded);
    m_panel->liveMinSize = std::move(minSize);
}

void VideoStatusPanelFitter::publishControlFrames()
{
    if (!m_panel)
        return;
    // Each rectangle depends on the shared status frame and scale, so a change to either sends
    // them all again. Without a panel they wait in the map for a later report.
    for (auto it = m_innerControlFrames.cbegin(); it != m_innerControlFrames.cend(); ++it)
        m_panel->setControlFrame(it.key(), VideoStatusPanelFit::controlFrameInCard(*it, m_statusFrame, m_statusScale));
}

void VideoStatusPanelFitter::scheduleRefit()
{
    if (m_refitScheduled)
        return;
    m_refitScheduled = true;
    // Queued on the fitter itself: it runs only while the fitter lives.
    QTimer::singleShot(0, this, [this] {
        // Cleared before fitting, so that a report made during the fit queues another one.
        m_refitScheduled = false;
        fitPanel();
    });
}

qreal VideoStatusPanelFitter::backingFactor() const
{
    if (m_panel && m_panel->screen())
        return m_panel->screen()->devicePixelRatio();
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->devicePixelRatio();
    return 1;
}

void VideoStatusPanelFitter::fitPanel()
{
    if (!m_panel)
        return;
    VideoStatusPanelFit::Input input;
    input.cardSize = m_cardSize;
    input.statusFrame = m_statusFrame;
    input.fittedStatusFrame = m_fittedStatusFrame;
    input.savedTopLeft = m_savedTopLeft;
    input.pinTopLeft = pinTopLeft;
    input.holdFrame = holdFrame;
    input.liveResizing = liveResizing;
    input.frame = QRectF(m_panel->geometry());
    input.backingFactor = backingFactor();
    for (QScreen *screen : QGuiApplication::screens())
        input.screens.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    input.fallbackVisible = visibleAreaOf(m_panel);

    const VideoStatusPanelFit::Result result = VideoStatusPanelFit::fit(input);
    if (result.outcome == VideoStatusPanelFit::Result::Outcome::Skipped)
        return;
    // Recorded for a held frame too, so the next fit starts from the current layout although the
    // window has not been set.
    m_fittedStatusFrame = result.fittedStatusFrame;
    if (result.outcome == VideoStatusPanelFit::Result::Outcome::Held)
        return;
    ++m_fitCount;
    if (result.firstFit)
        Log::shared().info("panel", VideoStatusPanelFit::placementLine(result.target.topLeft(), m_savedTopLeft));
    // Rounding outward keeps a fractional target from cutting off the card: a width of 280.5
    // becomes at least 281.
    if (result.moves)
        m_panel->setGeometry(result.target.toAlignedRect());
    if (result.firstFit) {
        // Saved explicitly, because a first fit that does not move the window brings no move or
        // resize event.
        saveFrame();
        // Emptied before the call, so it runs once and may install a successor.
        if (auto firstFit = std::exchange(m_onFirstFit, nullptr))
            firstFit();
    }
}

void VideoStatusPanelFitter::applyLayout(QSizeF cardSize, const QRectF &statusFrame)
{
    // Both values are taken together and fitted at once, so the panel is not sized for a new card
    // with an old status frame. The call is ignored before the first fit and while the frame is
    // held or being dragged.
    if (!m_panel || !hasFitted() || holdFrame || liveResizing)
        return;
    m_cardSize = cardSize;
    m_statusFrame = statusFrame;
    fitPanel();
}

void VideoStatusPanelFitter::finishLiveResize(QSizeF cardSize, const QRectF &statusFrame,
                                              std::function<void()> completion)
{
    // With nothing to animate, the flags are still cleared and the completion runs before the
    // function returns.
    if (!m_panel || !liveResizing || !(cardSize.width() > 0 && cardSize.height() > 0)) {
        liveResizing = false;
        pinTopLeft = false;
        if (completion)
            completion();
        return;
    }
    const QRect target = VideoStatusPanelFit::finishedResizeFrame(QRectF(m_panel->geometry()), cardSize,
                                                                  backingFactor(), visibleAreaOf(m_panel))
                             .toAlignedRect();
    m_cardSize = cardSize;
    m_statusFrame = statusFrame;
    if (m_finishing)
        m_finishing->stop();
    auto *animation = new QVariantAnimation(this);
    m_finishing = animation;
    animation->setDuration(kFinishResizeMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(m_panel->geometry());
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_panel)
            m_panel->setGeometry(value.toRect());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, target, completion = std::move(completion)] {
        if (m_panel && m_panel->geometry() != target)
            m_panel->setGeometry(target);
        // The flags are cleared first, so that the completion and the queued fit find the resize
        // over. The finished layout then becomes the base of the next fit.
        liveResizing = false;
        pinTopLeft = false;
        m_fittedStatusFrame = m_statusFrame;
        if (completion)
            completion();
        // Catches up on sizes reported while fits were held off.
        scheduleRefit();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace quil
