#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace quil {

class AppMenuBarContent;

// The tray icon's panel: a frameless window that drops from the tray icon
// (or from the pointer where the tray tells no place), holds the panel
// content and goes away when it loses focus or on Escape. Owned by the
// application; main thread.
class MenuBarExtraWindow : public QWidget {
    Q_OBJECT
public:
    // Takes `content` over.
    explicit MenuBarExtraWindow(AppMenuBarContent *content, QWidget *parent = nullptr);

    AppMenuBarContent *content() const { return m_content; }

    // Shows the panel next to `anchor` (global coordinates) and makes it active.
    void popUp(const QRect &anchor);
    // The tray click: opens the panel, or takes it down when it is up.
    void toggle(const QRect &anchor);

    // Where the panel drops from: the tray icon's rectangle, else a point
    // rectangle at the pointer.
    static QRect anchorFor(const QRect &trayGeometry, const QPoint &cursor);
    // The panel's top-left corner: centred on the anchor, below it when there
    // is room on that screen, else above it, kept inside `available`.
    static QPoint popupOrigin(const QSize &size, const QRect &anchor, const QRect &available);
    static constexpr int kGap = 4;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppMenuBarContent *m_content;
    // Since the panel last went away because the focus left it: a click on the
    // tray icon takes the focus first, and that click means "close", not "reopen".
    QElapsedTimer m_sinceFocusLost;
};

} // namespace quil
