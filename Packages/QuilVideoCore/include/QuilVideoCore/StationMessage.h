#pragma once

#include "QuilVideoCore/StationAction.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace quil {

// One station-bus message: an action, the sender's name and string arguments.
// A plain value.
struct StationMessage {
    StationAction action = StationAction::GetStatus;
    QString senderApp;
    QMap<QString, QString> payload;

    friend bool operator==(const StationMessage &, const StationMessage &) = default;

    // {"action": raw word, "senderApp": ..., "payload": {...}}; all three always written.
    QJsonObject toJson() const;
    // Throws RecordDecodingError when a key is missing, the action is not one of
    // the words exactly, or the payload is not an object of strings. Other keys
    // are ignored.
    static StationMessage fromJson(const QJsonObject &object);
};

} // namespace quil
