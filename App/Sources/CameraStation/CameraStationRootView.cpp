#include "CameraStation/CameraStationRootView.h"

#include "Shared/ScaledLabel.h"
#include "Shared/StationNavigation.h"

#include <QTimer>

namespace quil {

CameraStationRootView::CameraStationRootView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraStationRootView"));
    addStationHeading(this, QStringLiteral("Camera Station"), QStringLiteral("Recording customer videos arrives in a later version of QuilVideo."));
}

CameraStationRootView::~CameraStationRootView()
{
    StationNavigation::shared().setCameraStationShown(false);
}

void CameraStationRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    StationNavigation::shared().setCameraStationShown(true);
    // The Camera Station shows its settings inside its own window.
    QTimer::singleShot(0, this, [] { StationNavigation::closeSettingsWindowForCamera(); });
}

void CameraStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden only with its window (Close Window): the station is still the one on screen.
    if (!StationNavigation::shared().stationWindowHidden())
        StationNavigation::shared().setCameraStationShown(false);
}

} // namespace quil
