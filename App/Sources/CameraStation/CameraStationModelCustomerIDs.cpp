#include "CameraStation/CameraStationModel.h"

#include <QKeyEvent>

namespace quil {

void CameraStationModel::installKeyMonitor()
{
}

QKeyEvent *CameraStationModel::handleKeyEvent(QKeyEvent *event)
{
    return event;
}

void CameraStationModel::handleScannedCode(const QString &)
{
}

void CameraStationModel::confirmScanStop(const QString &)
{
}

void CameraStationModel::confirmScanStart(const QString &)
{
}

void CameraStationModel::submitEntry()
{
}

void CameraStationModel::busSetCustomerID(const QString &, const std::optional<QString> &)
{
}

void CameraStationModel::busNewCustomerSitting(const QString &)
{
}

void CameraStationModel::busStartRecording()
{
}

void CameraStationModel::busStopRecording()
{
}

void CameraStationModel::busGetStatus()
{
}

void CameraStationModel::busBurnVideoInWrongMode()
{
}

void CameraStationModel::busUnknownAction(const QString &)
{
}

void CameraStationModel::switchToSalesStation()
{
}

} // namespace quil
