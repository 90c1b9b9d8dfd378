/*
 * Keeps a window's size matched to the picture it shows. Slot reports and switch changes queue
 * fit(), which gathers the state, lets PreviewFitMath choose a step and a target frame, and hands
 * that frame to animateTo(). m_isAnimating blocks further fits until finishAnimation(), and
 * m_fittedWindowSize remembers the size last settled on, so that the slot reports caused by a fit
 * do not start another. A user's drag is bracketed by beginGate() and endGate(), which raise the
 * minimum size until Ctrl is pressed and then fit again. A separate timer polls for showing the
 * resize grip.
 */
#include "CameraStation/Window/PreviewWindowFitter.h"

#include "CameraStation/CompactStation.h"
#include "CameraStation/Window/PreviewFitMath.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/LiveResize.h>
#include <QuilPlatform/WindowDecorations.h>
#include <QuilPlatform/WindowGeometry.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace quil {

PreviewWindowFitter::Desktop PreviewWindowFitter::systemDesktop()
{
    // queryKeyboardModifiers() asks for the present key state, not the state at the last event, so
    // Ctrl is noticed even when the application received no key event.
    return {[] { return QGuiApplication::queryKeyboardModifiers(); }, [] { return QCursor::pos(); }};
}

PreviewWindowFitter::PreviewWindowFitter(QObject *parent)
    : PreviewWindowFitter(systemDesktop(), parent)
{
}

PreviewWindowFitter::PreviewWindowFitter(Desktop desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
{
    m_gripTimer.setInterval(100);
    connect(&m_gripTimer, &QTimer::timeout, this, &PreviewWindowFitter::gripTick);
    m_gateTimer.setInterval(1000 / 60);
    connect(&m_gateTimer, &QTimer::timeout, this, &PreviewWindowFitter::gateTick);
}

PreviewWindowFitter::~PreviewWindowFitter() = default;

void PreviewWindowFitter::attach(QWidget *window)
{
    if (window == m_window)
        return;
    m_window = window;
    // Replacing the old LiveResize also drops its connections, so a previously attached window can
    // no longer open or close the gate.
    m_liveResize = std::make_unique<LiveResize>(window);
    connect(m_liveResize.get(), &LiveResize::willStart, this, &PreviewWindowFitter::beginGate);
    connect(m_liveResize.get(), &LiveResize::didEnd, this, &PreviewWindowFitter::endGate);
    if (!m_gripTimer.isActive())
        m_gripTimer.start();
    scheduleFit();
}

PreviewWindowFitter::HeightForWidth PreviewWindowFitter::stackedMiniRule(double ratio)
{
    return [ratio](int width) { return PreviewFitMath::stackedMiniHeight(width, ratio); };
}

void PreviewWindowFitter::updateSlot(QSize slot, double ratio)
{
    const double oldRatio = m_ratio;
    // Stored even when no fit follows, because a later fit() reads these values. Reports during a
    // drag need no fit of their own: endGate() runs one.
    m_slot = slot;
    m_ratio = ratio;
    if (!m_window || inLiveResize())
        return;
    if (!PreviewFitMath::slotReportNeedsFit(m_fittedWindowSize, currentFrame(m_window).size(), oldRatio, ratio))
        return;
    scheduleFit();
}

void PreviewWindowFitter::setActive(bool active)
{
    if (m_isActive != active) {
        m_isActive = active;
        Q_EMIT isActiveChanged(active);
    }
    // Queued even when the value did not change, so calling setActive(true) again asks for a fresh
    // fit.
    scheduleFit();
}

void PreviewWindowFitter::setSkipsFit(bool skips)
{
    if (m_skipsFit == skips)
        return;
    m_skipsFit = skips;
    Q_EMIT skipsFitChanged(skips);
    if (!skips)
        scheduleFit();
}

void PreviewWindowFitter::setFitsWidthToHeight(bool fits)
{
    if (m_fitsWidthToHeight == fits)
        return;
    m_fitsWidthToHeight = fits;
    Q_EMIT fitsWidthToHeightChanged(fits);
    scheduleFit();
}

void PreviewWindowFitter::scheduleFit()
{
    // Each scheduled fit reads the slot and ratio current when it runs.
    QTimer::singleShot(0, this, &PreviewWindowFitter::fit);
}

bool PreviewWindowFitter::inLiveResize() const
{
    // The gate timer counts as well, so fits stay blocked for as long as a raised minimum size may
    // be in force.
    return m_gateTimer.isActive() || (m_liveResize && m_liveResize->isActive());
}

QPropertyAnimation *PreviewWindowFitter::windowAnimation() const
{
    if (!m_window)
        return nullptr;
    // Finds geometry animations that other code has parented to the window. The fitter's own is a
    // QVariantAnimation parented to the fitter, so it is not found here and is tracked by
    // m_isAnimating.
    for (QPropertyAnimation *animation : m_window->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->targetObject() == m_window && animation->propertyName() == "geometry" &&
            animation->state() == QAbstractAnimation::Running)
            return animation;
    }
    return nullptr;
}

QRect PreviewWindowFitter::currentFrame(const QWidget *window)
{
    if (!window)
        return {};
    const QRect content = window->geometry();
    if (!WindowDecorations::isDecorated(window))
        return content;
    return content.marginsAdded(WindowGeometry::decorations(window->frameGeometry(), content));
}

QSize PreviewWindowFitter::decorationSize() const
{
    return m_window ? currentFrame(m_window).size() - m_window->geometry().size() : QSize();
}

void PreviewWindowFitter::fit()
{
    PreviewFitMath::FitState state;
    state.isActive = m_isActive;
    // While m_waitsWhile holds, it acts like the skip switch: width and height fits stop, but a
    // height rule still runs. An unset one means no waiting.
    state.skipsFit = m_skipsFit || (m_waitsWhile && m_waitsWhile());
    // A grow or shrink between the size classes, or the frame's return after
    // the settings, moves the window over several turns; fitting in between
    // would pull it back.
    QPropertyAnimation *moving = windowAnimation();
    state.isAnimating = m_isAnimating || moving;
    state.fitsWidthToHeight = m_fitsWidthToHeight;
    state.hasHeightRule = bool(m_heightForWidth);
    state.hasWindow = bool(m_window);
    state.inLiveResize = inLiveResize();
    state.fullScreen = m_window && m_window->isFullScreen();
    state.slot = m_slot;
    state.ratio = m_ratio;
    const auto step = PreviewFitMath::step(state);
    if (step == PreviewFitMath::Step::none) {
        // What changed meanwhile (a class's height rule, the switch turned on)
        // is fitted once the window stands still.
        if (moving)
            connect(moving, &QAbstractAnimation::finished, this, &PreviewWindowFitter::scheduleFit, Qt::UniqueConnection);
        else if (m_isAnimating)
            m_fitAfterAnimation = true;
        return;
    }

    const QRect frame = currentFrame(m_window);
    // minimumSize() excludes the decorations, while the fit functions work on whole frames, so the
    // decorations are added before comparing.
    const QSize minimum = m_window->minimumSize() + decorationSize();
    const QScreen *screen = m_window->screen();
    const std::optional<QRect> visible = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    const auto visibleHeight = visible ? std::optional(visible->height()) : std::nullopt;
    // Recorded even if no target comes out below; otherwise each slot report at this same size and
    // ratio would queue another fit.
    m_fittedWindowSize = frame.size();

    std::optional<QRect> target;
    switch (step) {
    case PreviewFitMath::Step::ruleHeight:
        target = PreviewFitMath::applyHeight(m_heightForWidth(frame.width()), frame, minimum.height(), visibleHeight);
        break;
    case PreviewFitMath::Step::width:
        target = PreviewFitMath::fitWidth(m_slot, m_ratio, frame, minimum.width(),
                                          visible ? std::optional(visible->x() + visible->width()) : std::nullopt);
        break;
    case PreviewFitMath::Step::height:
        target = PreviewFitMath::fitHeight(m_slot, m_ratio, frame, minimum.height(), visibleHeight);
        break;
    case PreviewFitMath::Step::none:
        break;
    }
    if (target)
        animateTo(*target);
}

void PreviewWindowFitter::animateTo(const QRect &frame)
{
    const QRect fromFrame = currentFrame(m_window);
    const QRect fromContent = m_window->geometry();
    // setGeometry() takes the content rectangle, so the decorations are taken off the target frame
    // before animating.
    const QRect toContent = frame.marginsRemoved(WindowGeometry::decorations(fromFrame, fromContent));
    const auto duration = PreviewFitMath::resizeAnimationTime(fromFrame, frame);
    m_fittedWindowSize = frame.size();
    m_animationTarget = toContent.size();
    // Stays set until finishAnimation(), past the last animation step. A fit() that runs meanwhile
    // only sets m_fitAfterAnimation.
    m_isAnimating = true;
    if (m_liveResize)
        m_liveResize->setOwnResizes(true);

    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(fromContent);
    animation->setEndValue(toContent);
    animation->setDuration(int(duration.count()));
    // A guarded copy, since the window can be destroyed while the animation, which belongs to the
    // fitter, is still running.
    const QPointer<QWidget> window = m_window;
    connect(animation, &QVariantAnimation::valueChanged, this, [window](const QVariant &value) {
        if (window)
            window->setGeometry(value.toRect());
    });
    // A margin after the animation's last step, so the window manager's answer
    // to it is in. Counted from the end the animation reports, not from its
    // start: a loaded machine may run the last step late.
    connect(animation, &QAbstractAnimation::finished, this,
            [this] { QTimer::singleShot(std::chrono::milliseconds(50), this, &PreviewWindowFitter::finishAnimation); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PreviewWindowFitter::finishAnimation()
{
    m_isAnimating = false;
    if (m_liveResize)
        m_liveResize->setOwnResizes(false);
    if (!m_window)
        return;
    // Takes the size actually reached, which may differ from the requested one, so later reports
    // at that size count as fitted.
    m_fittedWindowSize = currentFrame(m_window).size();
    // A window held short of the target by something else is not chased again.
    if (std::exchange(m_fitAfterAnimation, false) && m_window->size() == m_animationTarget)
        scheduleFit();
}

void PreviewWindowFitter::beginGate()
{
    // A second start while the gate runs must not get through: it would save the raised minimum as
    // the original, and endGate() would then restore the wrong size.
    if (!m_window || m_gateTimer.isActive() || m_window->isFullScreen())
        return;
    m_savedMinimumSize = m_window->minimumSize();
    // Applies the floor at once instead of leaving the drag free until the first timer tick, about
    // 16 ms later.
    gateTick();
    m_gateTimer.start();
}

void PreviewWindowFitter::gateTick()
{
    if (!m_window || !m_savedMinimumSize)
        return;
    // The unlock latches: releasing Ctrl does not bring the floor back before endGate() clears the
    // flag.
    if (!m_gateUnlocked && (m_desktop.modifiers() & Qt::ControlModifier)) {
        m_gateUnlocked = true;
        Log::shared().info("camera", QString::fromUtf8(kUnlockLine));
    }
    const QSize decorations = decorationSize();
    // The floors are frame sizes, so decorations are added here and removed again below. With
    // decorations of 2 by 30 and a saved minimum of 300 by 200, the full class gives a frame of
    // 460 by 516 and a content minimum of 458 by 486. The size class is read on every tick, so the
    // floor follows a class change during the drag.
    const QSize frameMinimum =
        PreviewFitMath::dragMinimum(*m_savedMinimumSize + decorations, m_gateUnlocked, CompactStation::currentSizeClass());
    const QSize contentMinimum = frameMinimum - decorations;
    if (m_window->minimumSize() != contentMinimum)
        m_window->setMinimumSize(contentMinimum);
}

void PreviewWindowFitter::endGate()
{
    // Must come before fit(), because inLiveResize() treats a running gate timer as a drag and the
    // fit would be refused.
    m_gateTimer.stop();
    if (m_window) {
        // No saved size means beginGate() turned the drag down, as it does in full screen, and the
        // minimum was left alone.
        if (m_savedMinimumSize && m_window->minimumSize() != *m_savedMinimumSize)
            m_window->setMinimumSize(*m_savedMinimumSize);
        m_gateUnlocked = false;
    }
    m_savedMinimumSize.reset();
    fit();
}

void PreviewWindowFitter::stopGrip()
{
    m_gripTimer.stop();
    // Hidden explicitly, because with the timer stopped no later tick would do it.
    setGripShown(false);
}

void PreviewWindowFitter::gripTick()
{
    PreviewFitMath::GripState state;
    state.windowUsable = m_window && m_window->isVisible() && !m_window->isMinimized() && !m_window->isFullScreen()
        && QGuiApplication::applicationState() != Qt::ApplicationHidden;
    // Keys and pointer are queried only for a usable window; otherwise the defaults stand and
    // gripShown() returns false.
    if (state.windowUsable) {
        const Qt::KeyboardModifiers modifiers = m_desktop.modifiers();
        state.inLiveResize = m_gateTimer.isActive();
        state.dragUnlocked = m_gateUnlocked;
        state.ctrlHeld = modifiers & Qt::ControlModifier;
        state.metaHeld = modifiers & Qt::MetaModifier;
        state.pointerInFrame = currentFrame(m_window).contains(m_desktop.pointer());
    }
    setGripShown(PreviewFitMath::gripShown(state));
}

void PreviewWindowFitter::setGripShown(bool shown)
{
    if (m_gripShown == shown)
        return;
    m_gripShown = shown;
    Q_EMIT gripShownChanged(shown);
}

} // namespace quil
