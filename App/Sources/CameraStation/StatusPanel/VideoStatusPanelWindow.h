#pragma once

#include <QWidget>

#include <memory>

class QTimer;

namespace quil {

// The floating Video Status panel: a frameless tool window that stays above
// other windows, on every workspace, and never takes the focus from the
// station. Its resize hint is armed while the operator holds Ctrl over it;
// the hint's 0.1-second hover timer runs from show until the hint is
// disarmed, which closing the panel does first. Owned by its
// VideoStatusPanelController; main thread.
class VideoStatusPanelWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Video Status");
    static constexpr int kHintIntervalMs = 100;

    explicit VideoStatusPanelWindow(QWidget *parent = nullptr);
    ~VideoStatusPanelWindow() override;

    // Starts the hover timer unless it runs.
    void startHintTimer();
    // Stops the hover timer and lowers the hint.
    void disarmResizeHint();
    bool isHintTimerRunning() const { return m_hintTimer != nullptr; }
    bool isResizeHintArmed() const { return m_resizeHintArmed; }

Q_SIGNALS:
    void resizeHintArmedChanged(bool armed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshHover();
    void setResizeHintArmed(bool armed);

    std::unique_ptr<QTimer> m_hintTimer;
    bool m_resizeHintArmed = false;
};

} // namespace quil
