#pragma once

#include "CameraStation/CameraStationActions.h"
#include "Jobs/StationBus.h"

#include <QPointer>
#include <QString>

#include <optional>

class QObject;

namespace quil {

class ActiveCustomerSession;
class DistributedNotificationCenter;
class UserDefaults;

// The Camera Station's answers to the companion photo system's commands on
// the station bus: a customer ID (with its day folder), a new sitting, start,
// stop, a status request, a burn in the wrong mode and anything unknown.
// Owned by the model; main thread only.
class StationBusCommands {
public:
    // `lifetime` bounds the handlers: once it is gone they do nothing.
    StationBusCommands(ActiveCustomerSession &session, DistributedNotificationCenter &notifications,
                       UserDefaults &defaults, CameraStationActions actions, QObject *lifetime);

    // The seven handlers for the bus.
    StationBus::CameraHandlers handlers();

    void setCustomerID(const QString &customerID, const std::optional<QString> &folderPath);
    void newCustomerSitting(const QString &value);
    void startRecording();
    void stopRecording();
    void getStatus();
    void burnVideoInWrongMode();
    void unknownAction(const QString &action);
    // The confirmed answer to a burn in the wrong mode.
    void switchToSalesStation();

private:
    ActiveCustomerSession &m_session;
    DistributedNotificationCenter &m_notifications;
    UserDefaults &m_defaults;
    CameraStationActions m_actions;
    QPointer<QObject> m_lifetime;
};

} // namespace quil
