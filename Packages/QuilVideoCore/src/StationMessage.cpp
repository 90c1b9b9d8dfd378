/*
 * Turns a station message into a JSON object and reads one back. Reading is strict: an action
 * string that matches no known action throws instead of giving a half-filled message.
 */
#include "QuilVideoCore/StationMessage.h"

#include "JsonFields.h"

namespace quil {

QJsonObject StationMessage::toJson() const
{
    QJsonObject args;
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        args.insert(it.key(), it.value());
    // The payload is written even when it holds nothing, because fromJson() requires the key.
    return QJsonObject{
        {QStringLiteral("action"), rawValue(action)},
        {QStringLiteral("senderApp"), senderApp},
        {QStringLiteral("payload"), args},
    };
}

StationMessage StationMessage::fromJson(const QJsonObject &object)
{
    const QString actionKey = QStringLiteral("action");
    const QString payloadKey = QStringLiteral("payload");
    StationMessage message;
    const auto action = stationActionFromRaw(json::requiredString(object, actionKey));
    if (!action)
        throw RecordDecodingError(RecordDecodingError::Kind::InvalidValue, actionKey);
    message.action = *action;
    message.senderApp = json::requiredString(object, QStringLiteral("senderApp"));
    const QJsonObject args = json::asObject(json::required(object, payloadKey), payloadKey);
    // Each value is checked under the key "payload", not under the entry's own key.
    for (auto it = args.constBegin(); it != args.constEnd(); ++it)
        message.payload.insert(it.key(), json::asString(it.value(), payloadKey));
    return message;
}

} // namespace quil
