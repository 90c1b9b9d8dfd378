#include "SalesStation/SalesStationRootView.h"

#include "SalesStation/SalesStationModel.h"

#include "Common/ScaledLabel.h"
#include "Common/StationNavigation.h"


namespace quil {

SalesStationRootView::SalesStationRootView(QWidget *parent)
    : QWidget(parent), m_model(std::make_unique<SalesStationModel>())
{
    setObjectName(QStringLiteral("salesStationRootView"));
    addStationHeading(this, QStringLiteral("Sales Station"), QStringLiteral("Finding, playing and selling movies arrives in a later version of QuilVideo."));
}

SalesStationRootView::~SalesStationRootView()
{
    m_model->stop();
    StationNavigation::shared().setSalesStationShown(false);
}

void SalesStationRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    StationNavigation::shared().setSalesStationShown(true);
    StationNavigation::closeSettingsAndStatusWindows();
    m_model->start();
}

void SalesStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A station window hidden to the tray keeps its station running.
    if (!StationNavigation::shared().stationWindowHidden()) {
        StationNavigation::shared().setSalesStationShown(false);
        m_model->stop();
    }
}

} // namespace quil
