/*
 * Times one opening of the tray panel in steps. noteStatusBarClick stores the start,
 * noteMenuBarPanelAppeared stores the first duration as text, and the window's activation, caught
 * by eventFilter, queues the log line that ends the measurement.
 */
#include "Shell/MenuBarPanelOpenMonitor.h"

#include "Common/CameraMenuLines.h"

#include <QuilLog/Log.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quil {

MenuBarPanelOpenMonitor::MenuBarPanelOpenMonitor(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

MenuBarPanelOpenMonitor &MenuBarPanelOpenMonitor::shared()
{
    // Never deleted, so it stays valid while other objects are torn down at exit.
    static auto *monitor = new MenuBarPanelOpenMonitor;
    return *monitor;
}

void MenuBarPanelOpenMonitor::install()
{
    if (m_installed)
        return;
    m_installed = true;
    // Filters events for the whole application, so qApp must exist by now.
    qApp->installEventFilter(this);
}

void MenuBarPanelOpenMonitor::noteStatusBarClick()
{
    m_clickTime = m_clock.steadyNow();
}

void MenuBarPanelOpenMonitor::noteMenuBarPanelAppeared()
{
    m_appearText = elapsedSinceClickText();
}

std::optional<QString> MenuBarPanelOpenMonitor::elapsedSinceClickText() const
{
    if (!m_clickTime)
        return std::nullopt;
    return CameraMenuLines::durationText(m_clock.steadyNow() - *m_clickTime);
}

bool MenuBarPanelOpenMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Activations without a pending click are ignored. Logging waits for the event loop, so the
    // current event is fully handled first.
    if (event->type() == QEvent::WindowActivate && m_clickTime) {
        if (m_panelWindow && watched == m_panelWindow)
            QTimer::singleShot(0, this, &MenuBarPanelOpenMonitor::logMenuBarPanelOpen);
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarPanelOpenMonitor::logMenuBarPanelOpen()
{
    // A second activation queued for the same click finds it already logged.
    if (!m_clickTime)
        return;
    ++m_openCount;
    Log::shared().info("menubar", QStringLiteral("Menu bar panel open #") + QString::number(m_openCount)
                                      + QStringLiteral(": click→appear ") + m_appearText.value_or(QStringLiteral("n/a"))
                                      + QStringLiteral(", click→key ")
                                      + elapsedSinceClickText().value_or(QStringLiteral("n/a")));
    // Clears both values so that a later activation without a click logs nothing and no old
    // appearance time is reused.
    m_clickTime.reset();
    m_appearText.reset();
}

} // namespace quil
