/*
 * Shows the capture preview through a widget mask that is rebuilt from the current size and the
 * last covered rectangle whenever either changes. Parts outside the mask are neither painted nor
 * given mouse events.
 */
#include "CameraStation/StatusPanel/VideoStatusViewfinder.h"

#include "CameraStation/Compact/FogReveal.h"
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace quil {

VideoStatusViewfinder::VideoStatusViewfinder(CaptureController &capture, VideoStatusPanelView &view, QWidget *parent)
    : QWidget(parent),
      m_view(view),
      m_preview(new CameraPreviewView(capture.session(), CameraPreviewView::Gravity::ResizeAspect, this)),
      m_fog(nullptr)
{
    setObjectName(QStringLiteral("videoStatusViewfinder"));
    setToolTip(kToolTip);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    m_fog = new FogReveal(m_preview, &capture);
}

VideoStatusViewfinder::~VideoStatusViewfinder() = default;

void VideoStatusViewfinder::setCovered(const QRectF &covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    updateMask();
}

void VideoStatusViewfinder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void VideoStatusViewfinder::updateMask()
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QRegion shown(rounded.toFillPolygon().toPolygon());
    // Rounds outward, so a pixel the card covers only partly is cut too: edges at 10.4 and 15.6
    // cut from 10 to 16. An empty rectangle leaves the whole rounded shape.
    if (!m_covered.isEmpty())
        shown -= QRegion(m_covered.toAlignedRect());
    setMask(shown);
}

void VideoStatusViewfinder::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = m_view.panelMenu(this);
    // popup() returns while the menu is still open, so the menu has to outlive this handler and
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace quil
