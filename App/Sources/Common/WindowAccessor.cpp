#include "Common/WindowAccessor.h"

namespace quil {

WindowAccessor::WindowAccessor(QWidget *view, OnWindow onWindow, std::chrono::milliseconds interval)
    : QObject(view)
    , m_view(view)
    , m_onWindow(std::move(onWindow))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &WindowAccessor::attempt);
    m_timer.start();
}

void WindowAccessor::attempt()
{
    if (m_budget <= 0 || !m_view) {
        m_timer.stop();
        return;
    }
    --m_budget;
    QWidget *window = m_view->window();
    // A view not yet placed in a window is its own top level: wait for the real one.
    const bool shown = window && window != m_view && window->isVisible();
    // The answer may take the view out of its window, and its owner may delete
    // this accessor then: nothing of it is touched after that.
    const QPointer<WindowAccessor> alive(this);
    const bool done = shown && m_onWindow(window);
    if (alive && (done || m_budget == 0))
        m_timer.stop();
}

} // namespace quil
