/*
 * Shows, places and hides the tray panel's window. A tray click goes to toggle, which hides a
 * visible panel or calls popUp; popUp sizes the window, finds the anchor's screen and moves to the
 * corner popupOrigin computes. changeEvent and toggle share m_sinceFocusLost, so that one click
 * does not both close and reopen the panel.
 */
#include "Shell/MenuBarExtraWindow.h"

#include "Shell/AppMenuBarContent.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

MenuBarExtraWindow::MenuBarExtraWindow(AppMenuBarContent *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("MenuBarExtraWindow"));
    setWindowTitle(QStringLiteral("QuilVideo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

QRect MenuBarExtraWindow::anchorFor(const QRect &trayGeometry, const QPoint &cursor)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return trayGeometry;
    return QRect(cursor, QSize(1, 1));
}

QPoint MenuBarExtraWindow::popupOrigin(const QSize &size, const QRect &anchor, const QRect &available)
{
    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    // The left edge wins when the panel is wider than the screen. An anchor at x 1900, 20 wide,
    // with a 300 wide panel on a 1920 screen gives 1760, pulled back to 1620.
    x = std::max(available.left(), std::min(x, available.x() + available.width() - size.width()));
    const int below = anchor.y() + anchor.height() + kGap;
    const int above = anchor.y() - kGap - size.height();
    // With an anchor at y 1050, 30 high, and a 300 high panel on a 1080 screen, below is 1084 and
    // does not fit, so above, 746, is taken.
    int y = below;
    if (below + size.height() > available.y() + available.height() && above >= available.y())
        y = above;
    y = std::max(available.top(), std::min(y, available.y() + available.height() - size.height()));
    return {x, y};
}

void MenuBarExtraWindow::popUp(const QRect &anchor)
{
    // Comes first because popupOrigin works from the final size.
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(popupOrigin(size(), anchor, screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void MenuBarExtraWindow::toggle(const QRect &anchor)
{
    constexpr qint64 kSameClickMs = 300;
    if (isVisible()) {
        hide();
        return;
    }
    // The click's focus loss has just hidden the panel, so it is swallowed here. Invalidating the
    // timer lets the next click open the panel however soon it comes.
    if (m_sinceFocusLost.isValid() && m_sinceFocusLost.elapsed() < kSameClickMs) {
        m_sinceFocusLost.invalidate();
        return;
    }
    popUp(anchor);
}

void MenuBarExtraWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Like a menu: clicking elsewhere takes the panel down.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        // Started only for a panel still visible, so hiding by Escape or toggle does not make the
        // next click count as a close.
        m_sinceFocusLost.start();
        hide();
    }
}

void MenuBarExtraWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quil
