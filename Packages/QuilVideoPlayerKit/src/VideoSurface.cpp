#include "VideoSurface.h"

#include <QuilPlatform/MoviePlayer.h>

#include <QPainter>

namespace quil {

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
