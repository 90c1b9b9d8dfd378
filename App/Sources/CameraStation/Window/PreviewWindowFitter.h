#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QWidget;

namespace quil {

class LiveResize;

// Keeps the Camera Station window shaped to its live picture: the root window
// reports the slot the picture is drawn in and the picture's ratio, and the
// fitter grows or shrinks the window (its height; its width in the compact
// class; a given height rule in the stacked mini layout) until the slot has
// the picture's proportions. While the operator drags the window's edges, a
// window cannot be made smaller than the full layout needs unless Ctrl is
// held; Ctrl over the window also shows the resize grip (gripShown).
//
// Window reactions run one event-loop turn after their cause. Owned by the
// root window for its whole life; holds the window weakly; main thread.
class PreviewWindowFitter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool skipsFit READ skipsFit WRITE setSkipsFit NOTIFY skipsFitChanged)
    Q_PROPERTY(bool fitsWidthToHeight READ fitsWidthToHeight WRITE setFitsWidthToHeight NOTIFY fitsWidthToHeightChanged)
    Q_PROPERTY(bool gripShown READ gripShown NOTIFY gripShownChanged)
public:
    // A window height for a window width.
    using HeightForWidth = std::function<int(int width)>;

    // What the fitter reads of the desktop; the system's unless a test gives its own.
    struct Desktop {
        std::function<Qt::KeyboardModifiers()> modifiers;
        std::function<QPoint()> pointer; // global position
    };
    static Desktop systemDesktop();

    explicit PreviewWindowFitter(QObject *parent = nullptr);
    PreviewWindowFitter(Desktop desktop, QObject *parent = nullptr);
    ~PreviewWindowFitter() override;

    // Holds `window` (a top-level widget) weakly, watches its live resizes,
    // starts the grip timer and schedules a fit; the same window again does nothing.
    void attach(QWidget *window);
    QWidget *window() const { return m_window; }

    // The picture's slot size and ratio, as laid out now.
    void updateSlot(QSize slot, double ratio);

    bool isActive() const { return m_isActive; }
    // Schedules a fit, also when it was active already.
    void setActive(bool active);
    bool skipsFit() const { return m_skipsFit; }
    void setSkipsFit(bool skips);
    bool fitsWidthToHeight() const { return m_fitsWidthToHeight; }
    void setFitsWidthToHeight(bool fits);
    // The window height follows `rule` when given; the caller fits afterwards.
    void setHeightForWidth(HeightForWidth rule) { m_heightForWidth = std::move(rule); }
    bool hasHeightForWidth() const { return bool(m_heightForWidth); }
    // While `waits` answers true, the ordinary fits wait as if skipped: the
    // window is between two layouts and the switches are not yet the new
    // one's. Whoever ends the wait fits.
    void setWaitsWhile(std::function<bool()> waits) { m_waitsWhile = std::move(waits); }
    // The stacked mini layout's rule for a picture of `ratio`.
    static HeightForWidth stackedMiniRule(double ratio);

    bool gripShown() const { return m_gripShown; }
    // Stops the grip timer and hides the grip.
    void stopGrip();

    // Fits on the next event-loop turn, if the fitter still exists.
    void scheduleFit();
    void fit();

    // The drag guard: from the start to the end of a live resize.
    void beginGate();
    void gateTick();
    void endGate();
    bool isGateRunning() const { return m_gateTimer.isActive(); }
    bool isGateUnlocked() const { return m_gateUnlocked; }

    bool isAnimating() const { return m_isAnimating; }
    std::optional<QSize> fittedWindowSize() const { return m_fittedWindowSize; }

    // The window's frame with the decorations it wears now. After its title
    // bar is taken away or given back, Qt goes on counting the old frame until
    // the window manager's answer arrives; the content's place and size are
    // current, and a window whose decorations are off has no frame.
    static QRect currentFrame(const QWidget *window);

    static constexpr auto kUnlockLine = "Station drag: Ctrl held — Compact / Mini allowed";

Q_SIGNALS:
    void isActiveChanged(bool active);
    void skipsFitChanged(bool skips);
    void fitsWidthToHeightChanged(bool fits);
    void gripShownChanged(bool shown);

private:
    bool inLiveResize() const;
    QPropertyAnimation *windowAnimation() const;
    QSize decorationSize() const;
    void animateTo(const QRect &frame);
    void finishAnimation();
    void gripTick();
    void setGripShown(bool shown);

    Desktop m_desktop;
    bool m_isActive = false;
    QPointer<QWidget> m_window;
    QSize m_slot;
    double m_ratio = 16.0 / 9.0;
    std::unique_ptr<LiveResize> m_liveResize; // the window's live-resize watcher
    bool m_skipsFit = false;
    bool m_fitsWidthToHeight = false;
    HeightForWidth m_heightForWidth;
    std::function<bool()> m_waitsWhile;
    bool m_gripShown = false;
    QTimer m_gripTimer;
    QTimer m_gateTimer;
    std::optional<QSize> m_savedMinimumSize; // the window's own minimum (content) at the drag's start
    bool m_gateUnlocked = false;
    std::optional<QSize> m_fittedWindowSize;
    bool m_isAnimating = false;
    QSize m_animationTarget;         // the content size the running fit animates to
    bool m_fitAfterAnimation = false; // a fit was skipped while it ran
};

} // namespace quil
