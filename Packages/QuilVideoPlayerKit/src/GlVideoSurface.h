#pragma once

#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>

#include <QuilPlatform/MoviePlayer.h>

#include <memory>

namespace quil {

// Paints the texture a player drew its latest frame into, scaled to fit with
// its aspect kept, on black; every view of one player shows the same texture.
// Tells the player the size it shows frames at.
class GlVideoSurface : public QOpenGLWidget, protected QOpenGLExtraFunctions {
    Q_OBJECT

public:
    explicit GlVideoSurface(MoviePlayer *player, QWidget *parent = nullptr);
    ~GlVideoSurface() override;

    QSize sizeHint() const override;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;

private:
    MoviePlayer *m_player;
    // The frame last painted: its texture is not drawn over while we hold it.
    std::shared_ptr<const MoviePlayer::GlFrame> m_shown;
    unsigned int m_readFramebuffer = 0;
};

} // namespace quil
