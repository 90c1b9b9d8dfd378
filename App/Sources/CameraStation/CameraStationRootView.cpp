#include "CameraStation/CameraStationRootView.h"

#include "Shared/ScaledLabel.h"
#include "Shared/QuitConfirmations.h"
#include "Shared/StationNavigation.h"
#include "Shared/StationResizeGrip.h"
#include "Shared/TitleBarDrag.h"
#include "Shared/TrafficLightCloseX.h"
#include "Shared/WindowAccessor.h"

#include <QMainWindow>

#include <QTimer>

namespace quil {

CameraStationRootView::CameraStationRootView(QWidget *parent)
    : QWidget(parent)
    , m_closeX(std::make_unique<TrafficLightCloseX>(QStringLiteral("Quit QuilVideo"), std::nullopt,
                                                     [](QWidget *window) { confirmCloseWindow(window); }))
{
    setObjectName(QStringLiteral("cameraStationRootView"));
    addStationHeading(this, QStringLiteral("Camera Station"), QStringLiteral("Recording customer videos arrives in a later version of QuilVideo."));
    m_resizeGrip = new StationResizeGrip(this);
    new WindowAccessor(this, [this](QWidget *window) {
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        if (!mainWindow)
            return false;
        m_closeX->attach(mainWindow);
        TitleBarDrag::registerWindow(mainWindow);
        return true;
    });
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

void CameraStationRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Padded into the bottom-right corner.
    m_resizeGrip->move(width() - m_resizeGrip->width() - 4, height() - m_resizeGrip->height() - 4);
}

void CameraStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden only with its window (Close Window): the station is still the one on screen.
    if (!StationNavigation::shared().stationWindowHidden())
        StationNavigation::shared().setCameraStationShown(false);
}

} // namespace quil
