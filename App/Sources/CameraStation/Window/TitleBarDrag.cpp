/*
 * Watches the mouse events of the whole application and turns a left press on the empty part of a
 * registered window's top row into a window move. eventFilter() asks isRegistered() and
 * isInDragStrip() about each press, then tries the window manager first. Only when that declines
 * does it keep m_dragging and m_offset and move the window itself until the left button is
 * released. The one shared instance holds the window list and the drag state.
 */
#include "CameraStation/Window/TitleBarDrag.h"

#include "CameraStation/CompactStation.h"

#include <QuilPlatform/WindowGeometry.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

namespace quil {

TitleBarDrag &TitleBarDrag::shared()
{
    // Parented to the application, so it goes before the application does.
    static QPointer<TitleBarDrag> drag;
    // The pointer turns null when the application deletes the filter, so a later call makes and
    // installs a new one. An application object must exist by then.
    if (!drag) {
        drag = new TitleBarDrag;
        drag->setParent(qApp);
        qApp->installEventFilter(drag);
    }
    return *drag;
}

void TitleBarDrag::registerWindow(QMainWindow *window)
{
    TitleBarDrag &drag = shared();
    // Closed windows that were deleted leave null entries, which are dropped here before the list
    // grows.
    drag.m_windows.removeIf([](const QPointer<QMainWindow> &w) { return w.isNull(); });
    if (window && !isRegistered(window))
        drag.m_windows.append(window);
}

bool TitleBarDrag::isRegistered(const QWidget *window)
{
    const auto &windows = shared().m_windows;
    // The test of `window` matters: without it a null argument would match the entry of a deleted
    // window.
    return std::any_of(windows.begin(), windows.end(), [window](const QPointer<QMainWindow> &w) { return window && w.data() == window; });
}

bool TitleBarDrag::isInDragStrip(QMainWindow *window, QPoint point)
{
    // A compact or mini station window is moved by its own content instead.
    if (!window || window->isFullScreen() || window->windowFlags().testFlag(Qt::FramelessWindowHint) ||
        CompactStation::isCompactWindow(window))
        return false;
    for (QToolBar *bar : window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible() || window->toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        // Bar and controls are both mapped to window coordinates, the same ones `point` is in.
        const QRect row(bar->mapTo(window, QPoint(0, 0)), bar->size());
        QList<QRect> controls;
        for (QWidget *item : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // A title beside the X is part of the empty row; everything else is a control.
            if (item->isVisible() && !qobject_cast<QLabel *>(item))
                controls << QRect(item->mapTo(window, QPoint(0, 0)), item->size());
        }
        if (WindowGeometry::isInDragStrip(point, row, controls))
            return true;
    }
    return false;
}

bool TitleBarDrag::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The QWindow behind a widget receives mouse events too; only those sent to widgets are
    // handled.
    if (!widget)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        auto *window = qobject_cast<QMainWindow *>(widget->window());
        if (m_dragging || mouse->button() != Qt::LeftButton || !window || !isRegistered(window) ||
            !isInDragStrip(window, window->mapFromGlobal(global)))
            return false;
        // The window manager moves the window itself where it can.
        if (window->windowHandle() && window->windowHandle()->startSystemMove())
            return true;
        m_dragging = window;
        // Keeps the pointer's distance from the window's corner. With the window at (100, 50) and
        // a press at (130, 60) it is (30, 10), so a move to (200, 90) puts the window at (170,
        // 80).
        m_offset = global - window->pos();
        return true;
    }
    // Stays null after a system move, so later moves and releases pass through.
    if (!m_dragging)
        return false;
    if (type == QEvent::MouseMove) {
        m_dragging->move(global - m_offset);
        return true;
    }
    // Releasing another button is swallowed but does not end the drag.
    if (mouse->button() == Qt::LeftButton)
        m_dragging = nullptr;
    return true;
}

} // namespace quil
