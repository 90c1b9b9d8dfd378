/*
 * Keeps a dialog centred over its parent's window as that window moves or resizes, within the
 * screen's available area. followWindow() attaches an event filter that recomputes the position
 * through centredOver(). Nothing is placed until such an event arrives while the sheet is visible.
 */
#include "QuilUIKit/SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace quil {

namespace {

// Owned by the sheet and deleted with it. The window may be destroyed first, hence the guarded
// pointers.
class WindowWatch : public QObject {
public:
    WindowWatch(QDialog *sheet, QWidget *window) : QObject(sheet), m_sheet(sheet), m_window(window)
    {
        window->installEventFilter(this);
    }
    ~WindowWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && m_sheet && m_sheet->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QScreen *screen = m_window->screen();
            const QRect available = screen ? screen->availableGeometry() : QRect();
            m_sheet->move(SheetPlacement::centredOver(m_window->frameGeometry(), m_sheet->frameGeometry().size(), available));
        }
        // The event is only observed, so the window still handles it.
        return false;
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
};

// Clamps one axis. A length of 500 starting at 1700 in an area from 0 to 1920 moves to 1420. An
// oversized sheet is pinned to the area's start, and an empty area, as when there is no screen,
// leaves start unchanged.
int placed(int start, int length, int areaStart, int areaLength)
{
    if (areaLength <= 0)
        return start;
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QPoint SheetPlacement::centredOver(QRect windowFrame, QSize sheet, QRect available)
{
    const int x = windowFrame.x() + (windowFrame.width() - sheet.width()) / 2;
    const int y = windowFrame.y() + (windowFrame.height() - sheet.height()) / 2;
    return {placed(x, sheet.width(), available.x(), available.width()),
            placed(y, sheet.height(), available.y(), available.height())};
}

void SheetPlacement::followWindow(QDialog *sheet)
{
    QWidget *parent = sheet ? sheet->parentWidget() : nullptr;
    if (!parent)
        return;
    // Each call adds another watcher, so one call per sheet is enough.
    new WindowWatch(sheet, parent->window());
}

} // namespace quil
