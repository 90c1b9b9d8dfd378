#include "QuilCore/KioskFullScreen.h"

#include "QuilCore/KioskWindowController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quil {

KioskFullScreen::KioskFullScreen(QWidget *content, bool on, Escape escape, QString logCategory)
    : QObject(content), m_content(content), m_on(on), m_escape(escape), m_logCategory(std::move(logCategory))
{
    content->installEventFilter(this);
    if (content->isVisible())
        follow(content->window());
}

KioskFullScreen::~KioskFullScreen()
{
    // The content is going away: its window leaves the kiosk, once the
    // deletion has settled (the window itself may be on its way out).
    if (!m_window)
        return;
    QTimer::singleShot(0, qApp, [window = m_window, category = m_logCategory] {
        if (window)
            KioskWindowController::exit(window, category);
    });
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
    if (watched == m_content && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        // Once the content has settled in its window, as the window system reports it.
        QTimer::singleShot(0, this, [this] {
            if (m_content && m_content->isVisible())
                follow(m_content->window());
        });
    }
    return false;
}

void KioskFullScreen::follow(QWidget *window)
{
    if (window == m_window)
        return;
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

} // namespace quil
