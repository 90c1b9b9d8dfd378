#include "SalesStation/SalesStationRootView.h"

#include "Common/ScaledLabel.h"
#include "Common/StationNavigation.h"


namespace quil {

SalesStationRootView::SalesStationRootView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesStationRootView"));
    addStationHeading(this, QStringLiteral("Sales Station"), QStringLiteral("Finding, playing and selling movies arrives in a later version of QuilVideo."));
}

SalesStationRootView::~SalesStationRootView()
{
    StationNavigation::shared().setSalesStationShown(false);
}

void SalesStationRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    StationNavigation::shared().setSalesStationShown(true);
    StationNavigation::closeSettingsAndStatusWindows();
}

void SalesStationRootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!StationNavigation::shared().stationWindowHidden())
        StationNavigation::shared().setSalesStationShown(false);
}

} // namespace quil
