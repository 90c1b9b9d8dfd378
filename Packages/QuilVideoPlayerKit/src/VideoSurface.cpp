#include "VideoSurface.h"

#include <QuilPlatform/MoviePlayer.h>

#include "GlVideoSurface.h"

#include <QPainter>

namespace quil {

QWidget *makeVideoSurface(MoviePlayer *player, QWidget *parent)
{
    if (player->isRenderingWithOpenGL())
        return new GlVideoSurface(player, parent);
    return new VideoSurface(player, parent);
}

VideoSurface::VideoSurface(MoviePlayer *player, QWidget *parent)
    : QWidget(parent), m_player(player)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_player, &MoviePlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

QSize VideoSurface::sizeHint() const
{
    return {320, 180};
}

void VideoSurface::resizeEvent(QResizeEvent *)
{
    // Device pixels: a frame drawn at the view's size shows 1:1 on a dense screen too.
    m_player->setViewSize(this, (QSizeF(size()) * devicePixelRatioF()).toSize());
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage &frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

} // namespace quil
