/*
 * Hides a widget at construction and shows it once its window has a usable size. A Show event, or
 * a window already visible, schedules a check on the next event-loop turn. The check either
 * reveals the widget at once or enlarges the window and reveals it a turn later. The ready flag
 * makes the reveal happen once, and the pending flag merges repeated Show events into one check.
 */
#include "Common/ArrivesFullSize.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/WindowGeometry.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace quil {

ArrivesFullSize::ArrivesFullSize(QWidget *content, QSize minimum, QSize grownTo, QString label)
    : QObject(content)
    , m_content(content)
    , m_window(content->window())
    , m_minimum(minimum)
    , m_grownTo(grownTo)
    , m_label(std::move(label))
{
    content->hide();
    if (m_window == content)
        return; // not in a window: nothing to wait for
    m_window->installEventFilter(this);
    // A window that is already visible may send no further Show event, so the check is requested
    // here.
    if (m_window->isVisible())
        checkSoon();
}

bool ArrivesFullSize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show)
        checkSoon();
    return QObject::eventFilter(watched, event);
}

void ArrivesFullSize::checkSoon()
{
    if (m_ready || m_checkPending)
        return;
    m_checkPending = true;
    // After the window manager has answered the show with the window's real frame.
    QTimer::singleShot(0, this, [this] {
        m_checkPending = false;
        check();
    });
}

void ArrivesFullSize::check()
{
    if (m_ready || !m_window || !m_content)
        return;
    const QRect content = m_window->geometry();
    if (m_window->isFullScreen() || WindowGeometry::isUsable(content.size(), m_minimum)) {
        becomeReady();
        return;
    }
    const QRect frame = m_window->frameGeometry();
    const QMargins decorations = WindowGeometry::decorations(frame, content);
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : frame;
    const QRect grown = WindowGeometry::grownFrame(content, decorations, m_grownTo, visible);
    // The grown rectangle includes the title bar and borders but setGeometry takes the inside
    // alone: with a 30-pixel title bar, a frame 730 high sets a content height of 700.
    m_window->setGeometry(grown.marginsRemoved(decorations));
    Log::shared().info("app", QStringLiteral("%1 arrived in a small window (%2×%3) — grown to %4×%5 before mounting")
                                  .arg(m_label)
                                  .arg(content.width())
                                  .arg(content.height())
                                  .arg(grown.width())
                                  .arg(grown.height()));
    // The size isn't checked again, so a window manager that refuses the resize can't keep the
    // view hidden.
    QTimer::singleShot(0, this, [this] { becomeReady(); });
}

void ArrivesFullSize::becomeReady()
{
    if (m_ready || !m_content)
        return;
    m_ready = true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_content->show();
}

} // namespace quil
