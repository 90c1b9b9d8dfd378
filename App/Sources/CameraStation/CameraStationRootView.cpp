#include "CameraStation/CameraStationRootView.h"

#include "Shared/StationNavigation.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

CameraStationRootView::CameraStationRootView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraStationRootView"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Camera Station"), this);
    title->setObjectName(QStringLiteral("stationTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    title->setFont(font);
    auto *note = new QLabel(QStringLiteral("Recording customer videos arrives in a later version of QuilVideo."), this);
    note->setObjectName(QStringLiteral("stationNote"));
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();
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
