#pragma once

#include "CameraStation/Compact/CornerCloseButtonState.h"

#include <QuilPlatform/Clock.h>

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QTimer;
class QWidget;

namespace quil {

class CornerClosePanel;

// The close button of the mini station window, which has no title bar: a ✕
// in a small panel of its own over the window's top-left corner, shown while
// the pointer is over the picture (or the ✕) and fading away shortly after it
// left. A click asks whether to close the window or quit. One instance for the
// process (`shared()`); its panel is made on the first attach and kept. Main
// thread only.
class CornerCloseButton : public QObject {
    Q_OBJECT
public:
    using State = CornerCloseButtonState;

    static CornerCloseButton &shared();

    CornerCloseButton();
    ~CornerCloseButton() override;

    // Rides on `window` while `enabled`; otherwise (or without a window) detaches.
    void attach(QWidget *window, bool enabled);
    // Takes the panel off its window at once, without a fade, and stops the hover checks.
    void detach();
    // What the click of the ✕ runs with the window it rides on: the station
    // window's close question, which the application above provides.
    void setCloseWindow(std::function<void(QWidget *)> closeWindow) { m_closeWindow = std::move(closeWindow); }
    // The click of the ✕: logs it and runs the close question.
    void closeClicked();

    // The picture's frame in the window's own coordinates (as widgets map to
    // their window); none (or empty) makes the whole window the hot area.
    std::optional<QRect> videoRectInWindow() const { return m_videoRectInWindow; }
    void setVideoRectInWindow(std::optional<QRect> rect) { m_videoRectInWindow = rect; }

    State &state() { return m_state; }
    QWidget *window() const { return m_window; }
    // The panel once made; null before the first attach.
    CornerClosePanel *panel() const { return m_panel.get(); }
    bool isShown() const { return m_shown; }
    bool isChecking() const;

private:
    void makePanel();
    void place();
    void check();
    void setShown(bool shown);
    void hideAtOnce();
    // The window's outer rectangle on screen.
    static QRect windowFrame(const QWidget *window);

    State m_state;
    std::unique_ptr<CornerClosePanel> m_panel;
    QPropertyAnimation *m_fade = nullptr;
    QPointer<QWidget> m_window;
    std::function<void(QWidget *)> m_closeWindow;
    std::unique_ptr<QTimer> m_timer;
    std::optional<Clock::SteadyTime> m_lastInside;
    bool m_shown = false;
    std::optional<QRect> m_videoRectInWindow;
};

} // namespace quil
