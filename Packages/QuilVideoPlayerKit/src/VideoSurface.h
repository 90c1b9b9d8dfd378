#pragma once

#include <QWidget>

namespace quil {

class MoviePlayer;

// The view that paints `player`'s frames: with OpenGL when the player draws
// its frames with OpenGL, else from its images.
QWidget *makeVideoSurface(MoviePlayer *player, QWidget *parent);

// Paints a player's latest frame, scaled to fit with its aspect kept, on black,
// and tells the player the size it shows frames at.
class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(MoviePlayer *player, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MoviePlayer *m_player;
};

} // namespace quil
