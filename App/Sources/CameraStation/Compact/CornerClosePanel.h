#pragma once

#include <QPointer>
#include <QWidget>

namespace quil {

// The small borderless window that carries the corner ✕ over another
// window's corner. It never takes the keyboard focus, neither when it shows
// nor when it is clicked, so the window in front keeps it; made transient for
// the window it serves, the window manager keeps it above that window.
// Owned by CornerCloseButton; main thread.
class CornerClosePanel : public QWidget {
    Q_OBJECT
public:
    explicit CornerClosePanel(QWidget *parent = nullptr);

    // The window the panel rides on, as the window manager hears it; none
    // clears it. Creates both native windows when they are not made yet.
    void setParentWindow(QWidget *window);
    QWidget *parentWindow() const { return m_parentWindow; }
    // Whether the panel passes clicks through rather than taking them.
    void setIgnoresMouse(bool ignores);
    bool ignoresMouse() const;

private:
    QPointer<QWidget> m_parentWindow;
};

} // namespace quil
