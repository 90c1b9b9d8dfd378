#include "CameraStation/CameraStationModel.h"

#include "Jobs/RecordingJobs.h"

#include <QuilLog/Log.h>

#include <QFile>
#include <QFileInfo>

namespace quil {

namespace {

const QString kCancelReason = QStringLiteral("Cancel (take thrown away)");

} // namespace

// The Cancel buttons and the "Cancel Take" command: a running take stops at
// once, without its tail, and is thrown away; a countdown starts nothing. Then
// the operator's other application comes to the front.
void CameraStationModel::cancelTake()
{
    switch (m_take.cancel(capture().isRecording())) {
    case TakeFlow::Ended::take:
        setStopReason(kCancelReason);
        Log::shared().info("camera", QStringLiteral("Stop requested: ") + kCancelReason);
        capture().stopRecording();
        break;
    case TakeFlow::Ended::countdown:
        Log::shared().info("camera", QStringLiteral("Countdown cancelled — no take"));
        setStatusText(systemReadyMessage(defaults()));
        break;
    case TakeFlow::Ended::nothing:
        break;
    }
    activateFrontmostOtherApp();
}

void CameraStationModel::stopTakeWhenBegun(const QString &reason)
{
    // The companion's SetCustomerID (auto-start) and its StopRecording may
    // both arrive while the start still counts the customer's movies, asks
    // its question or counts down: the customer it named still gets a take,
    // which ends as soon as it has begun. With no start under way the stop
    // changes nothing.
    if (m_take.stopWhenBegun(reason))
        Log::shared().info("camera", QStringLiteral("Stop before the take began: ") + reason +
                                         QStringLiteral(" — the take ends as soon as it has begun"));
}

void CameraStationModel::throwAwayCancelledTake(const QString &file, const RecordingJob &job)
{
    jobs().discardRecording(job);
    // The engine has finished the file, so nothing writes it any more.
    if (!QFile::remove(file) && QFileInfo::exists(file))
        Log::shared().error("camera", QStringLiteral("Could not remove the cancelled take ") + file);
    else
        Log::shared().info("camera", QStringLiteral("Take [") + QFileInfo(file).fileName() +
                                         QStringLiteral("] cancelled — thrown away"));
    setStatusText(systemReadyMessage(defaults()));
}

} // namespace quil
