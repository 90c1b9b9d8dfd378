#include "VideoSurface.h"

#include <QuilPlatform/MoviePlayer.h>

#include "GlVideoSurface.h"

#include <QPainter>
#include <QRegion>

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
    const QImage &frame = m_player->currentFrame();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // Only the letterbox bars are filled: the frame covers the rest, and on a
    // full-screen customer display a whole black fill each frame costs as much
    // as drawing the frame.
    for (const QRect &bar : QRegion(rect()).subtracted(target))
        painter.fillRect(bar, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != frame.size());
    painter.drawImage(target, frame);
}

} // namespace quil
