#include "QuilCore/KioskFullScreen.h"

#include "QuilCore/KioskWindowController.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/AsyncTask.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

// The moment after the content disappeared: its window leaves the kiosk unless
// the content is shown in it again by then. Owned by the application, since
// the content and its KioskFullScreen may be gone before the moment ends.
class PendingLeave : public QObject {
public:
    PendingLeave(QPointer<QWidget> window, QPointer<QWidget> content, QString category, Clock &clock)
        : QObject(QCoreApplication::instance())
    {
        m_task.start([this, window, content, category, &clock](CancelToken token) {
            return run(window, content, category, clock, token);
        });
    }

private:
    QCoro::Task<> run(QPointer<QWidget> window, QPointer<QWidget> content, QString category, Clock &clock,
                      CancelToken token)
    {
        QCoro::Task<> waiting = sleepFor(KioskFullScreen::kLeaveDelay, token, clock);
        co_await std::move(waiting);
        deleteLater();
        if (!window)
            co_return;
        if (content && content->isVisible() && content->window() == window)
            co_return;
        KioskWindowController::exit(window, category);
    }

    AsyncTask m_task;
};

} // namespace

KioskFullScreen::KioskFullScreen(QWidget *content, bool on, Escape escape, QString logCategory, Clock &clock)
    : QObject(content), m_content(content), m_on(on), m_escape(escape), m_logCategory(std::move(logCategory)),
      m_clock(clock)
{
    content->installEventFilter(this);
    if (content->isVisible())
        follow(content->window());
}

KioskFullScreen::~KioskFullScreen()
{
    // The content is going away.
    leaveUnlessBack();
}

void KioskFullScreen::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    apply();
    Q_EMIT onChanged(m_on);
}

bool KioskFullScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_content)
        return false;
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Once the content has settled in its window, as the window system reports it.
        QTimer::singleShot(0, this, [this] {
            if (m_content && m_content->isVisible())
                follow(m_content->window());
        });
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // Hidden by the application; a window the window system hides
        // (minimised, on another desktop) keeps its content.
        leaveUnlessBack();
    }
    return false;
}

void KioskFullScreen::follow(QWidget *window)
{
    if (window == m_window) {
        // Back after the window left the kiosk for the content's absence.
        if (m_on && !KioskWindowController::isKiosk(m_window) && !KioskWindowController::isLeavingFullScreen(m_window))
            apply();
        return;
    }
    if (m_window)
        KioskWindowController::exit(m_window, m_logCategory);
    m_window = window;
    apply();
}

void KioskFullScreen::apply()
{
    if (!m_window)
        return;
    if (!m_on) {
        KioskWindowController::exit(m_window, m_logCategory);
        return;
    }
    std::function<void()> onEscape;
    if (m_escape == Escape::Leave) {
        QPointer<KioskFullScreen> self(this);
        onEscape = [self] {
            if (self)
                self->setOn(false);
        };
    }
    KioskWindowController::enter(m_window, std::move(onEscape), m_logCategory);
}

void KioskFullScreen::leaveUnlessBack()
{
    if (m_window)
        new PendingLeave(m_window, m_content, m_logCategory, m_clock);
}

} // namespace quil
