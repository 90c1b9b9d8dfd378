/*
 * Keeps one flag for whether the session runs and turns each change of it into a transition of the
 * fog. Controller signals and a periodic check both lead to reevaluate, which reads the controller
 * afresh; follow drops repeats, then animates and restarts the check. The check polls only while
 * the flag is false; otherwise its flow ends at once. A transition drives the fog's presence, and
 * the fog is hidden once it has cleared.
 */
#include "CameraStation/Compact/FogReveal.h"

#include "CameraStation/Compact/FogLayer.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/ReduceMotion.h>

#include <QEvent>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

using namespace std::chrono_literals;

constexpr auto kLeaveDelay = 350ms;
constexpr auto kLeave = 1400ms;
constexpr auto kPlain = 300ms;

} // namespace

FogReveal::FogReveal(QWidget *view, CaptureController *capture, std::optional<QString> caption)
    : FogReveal(view, capture, std::move(caption), Clock::system(), ReduceMotion::shared())
{
}

FogReveal::FogReveal(QWidget *view, CaptureController *capture, std::optional<QString> caption, Clock &clock,
                     ReduceMotion &reduceMotion)
    : QObject(view)
    , m_view(view)
    , m_capture(capture)
    , m_clock(clock)
    , m_reduceMotion(reduceMotion)
    , m_fog(new FogLayer(std::move(caption), view))
    , m_running(capture && capture->isSessionRunning())
{
    m_fog->setGeometry(view->rect());
    m_fog->setDrifting(!reduceMotion.isOn());
    m_fog->setScaling(!reduceMotion.isOn());
    // A session already running at construction starts with the fog clear and hidden, so no
    // transition plays.
    m_fog->setPresence(m_running ? 0 : 1);
    m_fog->setVisible(!m_running);
    m_fog->raise();
    view->installEventFilter(this);
    // The fog is the connection's context, so the connection ends with it and the captured pointer
    // isn't used afterwards.
    connect(&reduceMotion, &ReduceMotion::changed, m_fog, [fog = m_fog.data()](bool on) {
        fog->setDrifting(!on);
        fog->setScaling(!on);
    });
    if (capture) {
        // Queued: the safety check awaits the controller, which announces a
        // change from inside that await; restarting the check there would end
        // the very flow that is running.
        connect(capture, &CaptureController::isSessionRunningChanged, this, &FogReveal::reevaluate,
                Qt::QueuedConnection);
    }
    startSafetyCheck();
}

FogReveal::~FogReveal()
{
    // The check and the transition stop before the fog they act on goes. If the view has already
    // deleted the fog, the guarded pointer is null and the delete does nothing.
    m_safety.cancel();
    if (m_transition)
        m_transition->stop();
    // The fog belongs to this reveal, though it lives among the view's children.
    delete m_fog.data();
}

bool FogReveal::eventFilter(QObject *watched, QEvent *event)
{
    // A child added later would stack above the fog, so that event raises it again just as a
    // resize does.
    if (m_fog && watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        m_fog->setGeometry(m_view->rect());
        m_fog->raise();
    }
    return QObject::eventFilter(watched, event);
}

void FogReveal::reevaluate()
{
    follow(m_capture && m_capture->isSessionRunning());
}

void FogReveal::follow(bool running)
{
    // The signal and the check can report the same state; without this a repeat would restart the
    // fade.
    if (running == m_running)
        return;
    m_running = running;
    if (running)
        Log::shared().info("camera", QStringLiteral("Live view: fog clearing"));
    animate(running);
    startSafetyCheck();
}

void FogReveal::animate(bool running)
{
    if (m_transition)
        m_transition->stop();
    if (!m_fog)
        return;
    const bool reduce = m_reduceMotion.isOn();
    m_fog->setScaling(!reduce);
    // No start value is set, so the fade begins at the presence it finds: a session that stops
    // when the fog is at 0.6 brings it back from 0.6 to 1.
    auto *fade = new QPropertyAnimation(m_fog, "presence");
    fade->setEndValue(running ? 0.0 : 1.0);
    auto *group = new QSequentialAnimationGroup(this);
    if (running && !reduce) {
        group->addAnimation(new QPauseAnimation(int(kLeaveDelay.count())));
        fade->setDuration(int(kLeave.count()));
        fade->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        fade->setDuration(int(kPlain.count()));
        fade->setEasingCurve(running ? QEasingCurve::InOutQuad : QEasingCurve::InQuad);
    }
    group->addAnimation(fade);
    if (running) {
        QPointer<FogLayer> fog = m_fog;
        connect(group, &QAbstractAnimation::finished, m_fog.data(), [this, fog] {
            if (fog && m_running)
                fog->hide();
        });
    } else {
        // A cleared fog was hidden, so it must be shown again for its rising presence to be seen.
        m_fog->show();
        m_fog->raise();
    }
    m_transition = group;
    // The group deletes itself when it stops, which empties the guarded m_transition.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void FogReveal::startSafetyCheck()
{
    m_safety.start([this](CancelToken token) { return safetyCheck(std::move(token)); },
                   [](std::exception_ptr error) {
                       Log::shared().error("camera", QStringLiteral("Live view: safety check failed: ") +
                                                         AsyncTask::describe(error));
                   });
}

QCoro::Task<> FogReveal::safetyCheck(CancelToken token)
{
    if (m_running)
        co_return;
    for (;;) {
        co_await m_clock.sleep(kSafetyInterval, token);
        // Things may change during each wait: the flow may be cancelled or the controller gone, so
        // both are looked at again before use.
        if (token.isCancelled() || !m_capture)
            co_return;
        const bool running = co_await m_capture->refreshRunningState();
        if (token.isCancelled())
            co_return;
        if (running) {
            Log::shared().info("camera", QStringLiteral("Live view: fog cleared by safety check"));
            // Read the state again once this flow has ended.
            QTimer::singleShot(0, this, &FogReveal::reevaluate);
            co_return;
        }
    }
}

} // namespace quil
