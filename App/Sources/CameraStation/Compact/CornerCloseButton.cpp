#include "CameraStation/Compact/CornerCloseButton.h"

#include "CameraStation/Compact/CornerClosePanel.h"
#include "CameraStation/Compact/CornerCloseRules.h"
#include "CameraStation/Compact/CornerCloseView.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/WindowDecorations.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QTimer>

namespace quil {

CornerCloseButton &CornerCloseButton::shared()
{
    // Lives for the process, like the windows it serves; never destroyed after the application.
    static auto *button = new CornerCloseButton;
    return *button;
}

CornerCloseButton::CornerCloseButton() = default;

CornerCloseButton::~CornerCloseButton()
{
    detach();
}

QRect CornerCloseButton::windowFrame(const QWidget *window)
{
    // Qt keeps the frame margins it measured while the window manager still
    // drew a title bar; a window without decorations is its own frame.
    return WindowDecorations::isDecorated(window) ? window->frameGeometry() : window->geometry();
}

bool CornerCloseButton::isChecking() const
{
    return m_timer != nullptr;
}

void CornerCloseButton::attach(QWidget *window, bool enabled)
{
    if (!window || !enabled) {
        detach();
        return;
    }
    window = window->window();
    if (m_window != window)
        detach();
    m_window = window;
    if (!m_panel)
        makePanel();
    if (m_panel->parentWindow() != window) {
        hideAtOnce();
        place();
        m_panel->setParentWindow(window);
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(CornerCloseRules::kCheckInterval);
        // Qt's timers also fire in the nested loops of open menus and window drags.
        connect(m_timer.get(), &QTimer::timeout, this, &CornerCloseButton::check);
        m_timer->start();
    }
    check();
}

void CornerCloseButton::detach()
{
    m_timer.reset();
    hideAtOnce();
    if (m_panel)
        m_panel->setParentWindow(nullptr);
    m_window = nullptr;
}

void CornerCloseButton::hideAtOnce()
{
    if (m_panel) {
        m_fade->stop();
        m_panel->hide();
        m_panel->setWindowOpacity(0);
        m_panel->setIgnoresMouse(true);
    }
    m_shown = false;
    m_state.setHovering(false);
}

void CornerCloseButton::closeClicked()
{
    Log::shared().info("app", QStringLiteral("Corner ✕ clicked"));
    if (m_closeWindow)
        m_closeWindow(m_window.data());
}

void CornerCloseButton::makePanel()
{
    m_panel = std::make_unique<CornerClosePanel>();
    // Asked one turn later: the question's own event loop does not run inside the ✕'s click.
    new CornerCloseView(m_state, [this] { QTimer::singleShot(0, this, [this] { closeClicked(); }); }, m_panel.get());
    m_panel->setIgnoresMouse(true);
    m_fade = new QPropertyAnimation(m_panel.get(), "windowOpacity", m_panel.get());
    connect(m_fade, &QPropertyAnimation::finished, m_panel.get(), [this] {
        if (!m_shown)
            m_panel->hide();
    });
}

void CornerCloseButton::place()
{
    if (!m_window || !m_panel)
        return;
    const QPoint origin = CornerCloseRules::panelOrigin(windowFrame(m_window));
    if (m_panel->pos() != origin)
        m_panel->move(origin);
}

void CornerCloseButton::check()
{
    if (!m_panel)
        return;
    if (!m_window) {
        // The window went without a detach: its corner ✕ goes with it, as a child window would.
        if (m_shown || m_panel->isVisible())
            hideAtOnce();
        return;
    }
    place();
    QWidget *window = m_window;
    const bool mayShow = window->isVisible() && !window->isMinimized() && !window->isFullScreen() &&
        QGuiApplication::applicationState() != Qt::ApplicationHidden;
    const QPoint mouse = QCursor::pos();
    const QRect frame = windowFrame(window);
    const bool overCross = CornerCloseRules::crossArea(m_panel->geometry()).contains(mouse);
    const bool inHotArea = CornerCloseRules::hotArea(frame, window->geometry().topLeft(), m_videoRectInWindow).contains(mouse);
    const auto decision =
        CornerCloseRules::decide(mayShow, inHotArea, overCross, Clock::system().steadyNow(), m_lastInside);
    m_lastInside = decision.lastInside;
    m_state.setHovering(decision.hovering);
    if (decision.show != m_shown)
        setShown(decision.show);
}

void CornerCloseButton::setShown(bool shown)
{
    m_shown = shown;
    m_panel->setIgnoresMouse(!shown);
    m_fade->stop();
    m_fade->setStartValue(m_panel->windowOpacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->setDuration(int((shown ? CornerCloseRules::kFadeIn : CornerCloseRules::kFadeOut).count()));
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Mapped only while it shows or fades: without a compositor opacity alone would not hide it.
    if (shown && !m_panel->isVisible())
        m_panel->show();
    m_fade->start();
}

} // namespace quil
