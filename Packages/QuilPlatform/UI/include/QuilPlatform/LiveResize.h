#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace quil {

// Tells when a window is being resized by mouse through the window manager
// (a live resize), which X11 never announces: it starts with a resize of the
// window while a pointer button is held, and ends once every button is up.
// Resizes the application makes itself (setOwnResizes) never start one.
// Owned by whoever watches the window; main thread.
class LiveResize : public QObject {
    Q_OBJECT
public:
    explicit LiveResize(QWidget *window, QObject *parent = nullptr);
    ~LiveResize() override;

    bool isActive() const { return m_active; }
    // While true, resizes of the window are the application's own.
    void setOwnResizes(bool own) { m_ownResizes = own; }

    // The pointer buttons held now: asked of the X server (the window manager
    // holds the pointer during a drag, so Qt's own record misses it); Qt's
    // record off X11.
    static Qt::MouseButtons pointerButtons();

Q_SIGNALS:
    void willStart();
    void didEnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    QPointer<QWidget> m_window;
    QTimer m_poll;
    bool m_active = false;
    bool m_ownResizes = false;
};

} // namespace quil
