#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace quil {

class QuilPlayerController;

// Shows a controller's player: its picture, a play/pause button, a scrubber,
// the current and total time and a mute button. Keys: Space plays or pauses,
// Left and Right step five seconds, M mutes. Any number of views may show one controller; each paints
// the frame the player rendered once. Main thread; the controller outlives it.
class QuilPlayerView : public QWidget {
    Q_OBJECT

public:
    explicit QuilPlayerView(QuilPlayerController *controller, QWidget *parent = nullptr);
    ~QuilPlayerView() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void togglePlaying();
    void showPlaying(bool playing);
    void showMuted(bool muted);
    void showPosition(double seconds);
    void showDuration(double seconds);
    void seekToScrubber();
    void updateTimeText();

    QuilPlayerController *m_controller;
    QWidget *m_surface;
    QToolButton *m_playPause;
    QSlider *m_scrubber;
    QLabel *m_time;
    QToolButton *m_mute;
};

} // namespace quil
