/*
 * Holds one video surface in a black, marginless layout and rebuilds it when the player changes.
 * The constructor starts with no player and leaves the first surface to setPlayer, which needs the
 * layout to exist.
 */
#include "QuilVideoPlayerKit/PlayerLayerView.h"

#include "VideoSurface.h"

#include <QPalette>
#include <QVBoxLayout>

namespace quil {

PlayerLayerView::PlayerLayerView(MoviePlayer *player, QWidget *parent) : QWidget(parent), m_player(nullptr)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setPlayer(player);
}

void PlayerLayerView::setPlayer(MoviePlayer *player)
{
    // The same player still gets a new surface if the old one was destroyed.
    if (player == m_player && (m_surface || !player))
        return;
    m_player = player;
    // The QPointer becomes null here, so without a player surface() returns null.
    delete m_surface;
    if (player) {
        m_surface = makeVideoSurface(player, this);
        m_surface->setObjectName(QStringLiteral("videoSurface"));
        layout()->addWidget(m_surface);
    }
}

} // namespace quil
