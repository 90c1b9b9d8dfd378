#pragma once

#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelResize.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QTimer;

namespace quil {

// The floating Video Status panel: a frameless tool window that stays above
// other windows, on every workspace, and never takes the focus from the
// station. The system does not move or resize it: a press on its background
// drags it, a Ctrl-press on its bottom-right corner or its right or bottom
// edge resizes it with its top-left corner fixed, a double-click on the
// viewfinder runs the view's action, and presses on the named controls reach
// them. Its resize hint is armed while the operator holds Ctrl over it or
// resizes it; the hint's 0.1-second hover timer runs from show until the hint
// is disarmed, which closing the panel does first. Coordinates of the hooks
// are the panel's own (top-left origin). Owned by its
// VideoStatusPanelController; main thread.
class VideoStatusPanelWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Video Status");
    static constexpr int kHintIntervalMs = 100;

    using Edge = VideoStatusPanelResize::Edge;

    explicit VideoStatusPanelWindow(QWidget *parent = nullptr);
    ~VideoStatusPanelWindow() override;

    // Starts the hover timer unless it runs.
    void startHintTimer();
    // Stops the hover timer and lowers the hint.
    void disarmResizeHint();
    bool isHintTimerRunning() const { return m_hintTimer != nullptr; }
    bool isResizeHintArmed() const { return m_resizeHintArmed; }

    // Where the named controls lie; presses on them are theirs, not a drag.
    void setControlFrame(const QString &name, const QRectF &frame);
    const QMap<QString, QRectF> &controlFrames() const { return m_controlFrames; }
    // Keeps the frame of `control`, a widget inside the panel, registered under `name` (empty while hidden).
    void trackControl(QWidget *control, const QString &name);
    // The visible viewfinder picture (empty when hidden) and what a double-click on it does.
    void setViewfinderFrame(const QRectF &frame) { m_viewfinderFrame = frame; }
    QRectF viewfinderFrame() const { return m_viewfinderFrame; }
    std::function<void()> onViewfinderDoubleClick;
    // Run at every resize step with the new size before the frame changes, and when the resize ends.
    std::function<void(QSizeF)> onResizeDrag;
    std::function<void()> onResizeEnded;
    // The smallest size during a resize; 120 x 60 without it.
    std::function<QSizeF()> liveMinSize;

    bool isResizing() const { return m_resizeStart.has_value(); }
    bool isDragging() const { return m_grab.has_value(); }
    // The edge whose cursor the panel shows, if any.
    std::optional<Edge> shownResizeCursor() const { return m_shownCursor; }

Q_SIGNALS:
    void resizeHintArmedChanged(bool armed);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct ResizeStart {
        QPointF mouse;
        QRectF frame;
        Edge edge;
    };

    void watch(QObject *object);
    void updateControlFrame(QWidget *control);
    // Whether the panel takes the event itself rather than the widget under the mouse.
    bool handleMouse(QMouseEvent *event);
    void resizeStep(QPointF mouse);
    void refreshHover();
    void setResizeHintArmed(bool armed);
    void showResizeCursor(std::optional<Edge> edge);

    std::unique_ptr<QTimer> m_hintTimer;
    bool m_resizeHintArmed = false;
    QMap<QString, QRectF> m_controlFrames;
    QMap<const QObject *, QString> m_trackedControls;
    QRectF m_viewfinderFrame;
    std::optional<QPointF> m_grab;
    std::optional<ResizeStart> m_resizeStart;
    std::optional<Edge> m_shownCursor;
};

} // namespace quil
