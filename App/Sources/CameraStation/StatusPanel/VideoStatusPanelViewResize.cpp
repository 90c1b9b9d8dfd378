#include "CameraStation/StatusPanel/VideoStatusPanelView.h"

#include <QMenu>

namespace quil {

QSizeF VideoStatusPanelView::liveMinimumSize() const
{
    return {};
}

void VideoStatusPanelView::handleResizeDrag(QSizeF)
{
}

void VideoStatusPanelView::handleResizeEnded()
{
}

void VideoStatusPanelView::finishResize()
{
}

QSizeF VideoStatusPanelView::cardSize(ViewfinderPosition, QSizeF) const
{
    return {};
}

void VideoStatusPanelView::applyScale(qreal)
{
}

void VideoStatusPanelView::animateScale(qreal, std::chrono::milliseconds)
{
}

void VideoStatusPanelView::resetToActualSize()
{
}

QMenu *VideoStatusPanelView::panelMenu(QWidget *parent)
{
    return new QMenu(parent);
}

} // namespace quil
