#pragma once

#include <QPointer>
#include <QWidget>

namespace quil {

class MoviePlayer;

// A player's picture and nothing else: no controls, the whole frame fitted
// on black. Any number of these (and of QuilPlayerView) may show one player;
// the player decodes each frame once and every view paints it. Main thread;
// the player outlives the view or is swapped out first.
class PlayerLayerView : public QWidget {
    Q_OBJECT

public:
    explicit PlayerLayerView(MoviePlayer *player, QWidget *parent = nullptr);

    MoviePlayer *player() const { return m_player; }
    // The very same player leaves the picture untouched; another replaces it.
    void setPlayer(MoviePlayer *player);
    // The view that paints the frames; replaced only with the player.
    QWidget *surface() const { return m_surface; }

private:
    MoviePlayer *m_player;
    QPointer<QWidget> m_surface;
};

} // namespace quil
