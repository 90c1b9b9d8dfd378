#pragma once

#include <QWidget>

namespace quil {

class MoviePlayer;

// Paints a player's latest frame, scaled to fit with its aspect kept, on black.
class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(MoviePlayer *player, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MoviePlayer *m_player;
};

} // namespace quil
