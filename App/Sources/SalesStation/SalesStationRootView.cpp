#include "SalesStation/SalesStationRootView.h"

#include "Shared/StationNavigation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quil {

SalesStationRootView::SalesStationRootView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesStationRootView"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Sales Station"), this);
    title->setObjectName(QStringLiteral("stationTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    title->setFont(font);
    auto *note = new QLabel(QStringLiteral("Finding, playing and selling movies arrives in a later version of QuilVideo."), this);
    note->setObjectName(QStringLiteral("stationNote"));
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();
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
