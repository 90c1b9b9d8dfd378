/*
 * Feeds a general upload status light from a live RQ7UploadStation. The constructor copies the
 * host's options into the light's own, wires its buttons to the station and builds the light with
 * a first status. From then on the connected signals of the station, its account check and its
 * queue run follow(), which reads the whole state again instead of passing on single changes. The
 * static status() functions turn that state into what the light draws.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadStatusLight.h"

#include <QuilRQ7Upload/RQ7AccountCheck.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QHBoxLayout>

namespace quil {

RQ7UploadStatusLight::RQ7UploadStatusLight(RQ7UploadStation &station, Options options, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
{
    setObjectName(QStringLiteral("rq7UploadStatusLight"));
    UploadStatusLight::Options light;
    light.systemImage = options.systemImage;
    light.name = options.name;
    light.diameter = options.diameter;
    light.fill = options.fill;
    light.readyTint = options.readyTint;
    light.logCategory = options.logCategory;
    light.extraAction = options.extraAction;
    light.clock = options.clock;
    // No refresh: the light follows the station's signals instead.
    light.start = [&station] { station.setRunning(true); };
    // The callbacks hold the station by reference, so it must outlive this widget.
    light.retryAccount = [&station] { station.account().checkNow(); };
    light.queueFolder = queueFolder(station);
    light.rules = {.calmWhenPaused = true, .failuresApart = true};
    m_light = new UploadStatusLight(std::move(light), status(station), this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_light);

    connect(&station, &RQ7UploadStation::countsChanged, this, &RQ7UploadStatusLight::follow);
    connect(&station, &RQ7UploadStation::wantsRunningChanged, this, &RQ7UploadStatusLight::follow);
    connect(&station, &RQ7UploadStation::accountHoldChanged, this, &RQ7UploadStatusLight::follow);
    connect(&station.account(), &RQ7AccountCheck::stateChanged, this, &RQ7UploadStatusLight::follow);
    connect(&station.queue(), &RQ7UploadQueue::sourceFolderProblemChanged, this, &RQ7UploadStatusLight::follow);
    connect(&station.queue(), &RQ7UploadQueue::configChanged, this, &RQ7UploadStatusLight::follow);
}

void RQ7UploadStatusLight::follow()
{
    // The folder goes first, so that a popover rebuilt by setStatus() already uses it. Both
    // setters return at once when their value is unchanged.
    m_light->setQueueFolder(queueFolder(m_station));
    m_light->setStatus(status(m_station));
}

std::optional<QString> RQ7UploadStatusLight::queueFolder(const RQ7UploadStation &station)
{
    const QUrl folder = station.queue().config().forUploadFolder;
    // An empty or remote URL gives no folder, and the popover then has no Show in Files button.
    if (!folder.isLocalFile())
        return std::nullopt;
    return folder.toLocalFile();
}

UploadStatusLight::Status RQ7UploadStatusLight::status(const RQ7UploadStation &station)
{
    return status(station.counts(), station.wantsRunning(), station.accountHold(), station.account().event(),
                  station.queue().sourceFolderProblem());
}

UploadStatusLight::Status RQ7UploadStatusLight::status(const RQ7UploadCounts &counts, bool wantsRunning,
                                                       const std::optional<QString> &accountHold,
                                                       const std::optional<QString> &event,
                                                       const std::optional<QString> &sourceFolderProblem)
{
    using QueueState = UploadStatusLight::QueueState;
    UploadStatusLight::Status s;
    s.pendingCount = counts.waiting;
    s.uploadingCount = counts.sending;
    s.failedCount = counts.failed;
    // Stopping wins over sending: with wantsRunning false and 2 files still in flight the state is
    // Paused, not Uploading.
    s.queueState = !wantsRunning ? QueueState::Paused : counts.sending > 0 ? QueueState::Uploading : QueueState::Idle;
    s.isScanning = wantsRunning;
    s.isEnabled = true;
    s.sourceFolderProblem = sourceFolderProblem;
    s.accountProblem = accountHold;
    // An empty event name is dropped, or the popover would show a bare "Event: " line.
    if (event && !event->isEmpty())
        s.eventName = event;
    return s;
}

} // namespace quil
