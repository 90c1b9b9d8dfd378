/*
 * Shows a player's current texture by copying it with a framebuffer blit. Qt runs initializeGL
 * before the first resize or paint, and the framebuffer made there is what paintGL attaches each
 * texture to. A new frame only schedules a repaint, while resizeGL tells the player which size to
 * aim for.
 */
#include "GlVideoSurface.h"

namespace quil {

GlVideoSurface::GlVideoSurface(MoviePlayer *player, QWidget *parent) : QOpenGLWidget(parent), m_player(player)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_player, &MoviePlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

GlVideoSurface::~GlVideoSurface()
{
    // Without a framebuffer initializeGL never ran, and without a context nothing can be deleted.
    if (!m_readFramebuffer || !context())
        return;
    makeCurrent();
    glDeleteFramebuffers(1, &m_readFramebuffer);
    doneCurrent();
}

QSize GlVideoSurface::sizeHint() const
{
    return {320, 180};
}

void GlVideoSurface::initializeGL()
{
    initializeOpenGLFunctions();
    glGenFramebuffers(1, &m_readFramebuffer);
}

void GlVideoSurface::resizeGL(int width, int height)
{
    // Device pixels: a frame drawn at the view's size shows 1:1.
    m_player->setViewSize(this, QSize(width, height) * devicePixelRatio());
}

void GlVideoSurface::paintGL()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m_shown = m_player->currentGlFrame();
    if (!m_shown || m_shown->size.isEmpty())
        return;
    const QSize area = size() * devicePixelRatio();
    // A 1920x1080 frame in an 800x600 area becomes 800x450 with `bottom` 75, so the blit runs from
    // y 525 down to 75.
    const QSize fitted = m_shown->size.scaled(area, Qt::KeepAspectRatio);
    const int left = (area.width() - fitted.width()) / 2;
    const int bottom = (area.height() - fitted.height()) / 2;
    // A blit scales without shaders; the texture's first row is the picture's
    // top, so it is drawn upside down into the bottom-up framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_shown->texture, 0);
    glBlitFramebuffer(0, 0, m_shown->size.width(), m_shown->size.height(), left, bottom + fitted.height(),
        left + fitted.width(), bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // QOpenGLWidget draws into a framebuffer of its own, so binding 0 would be wrong.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebufferObject());
}

} // namespace quil
