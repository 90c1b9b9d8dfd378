#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMainWindow;
class QWidget;

namespace quil {

// Lets the operator move a registered window by dragging the empty part of its
// own top row (the tool bar rows above its content), as one drags a title bar.
// The window manager moves the window where it offers to; otherwise the window
// follows the pointer. A press on or near a control, a double click, and
// every event of another window pass untouched. One application-wide event
// filter, installed with the first registration. Main thread.
class TitleBarDrag : public QObject {
    Q_OBJECT
public:
    // Holds the window weakly: a closed window drops out by itself.
    static void registerWindow(QMainWindow *window);
    static bool isRegistered(const QWidget *window);

    // Whether a press at `point` (window coordinates) starts a drag of `window`.
    static bool isInDragStrip(QMainWindow *window, QPoint point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static TitleBarDrag &shared();

    QList<QPointer<QMainWindow>> m_windows;
    QPointer<QWidget> m_dragging;
    QPoint m_offset;
};

} // namespace quil
