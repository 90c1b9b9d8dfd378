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
    ++m_countdownGeneration;
    if (capture().isRecording()) {
        m_takeCancelled = true;
        setStopReason(kCancelReason);
        Log::shared().info("camera", QStringLiteral("Stop requested: ") + kCancelReason);
        capture().stopRecording();
    } else if (m_takePhase == TakePhase::countingDown) {
        m_takePhase = TakePhase::idle;
        Log::shared().info("camera", QStringLiteral("Countdown cancelled — no take"));
        setStatusText(systemReadyMessage(defaults()));
    }
    activateFrontmostOtherApp();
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
