/*
 * Maps each station action to the string that stands for it in messages, and back again.
 * rawValue() holds the one table of strings; stationActionFromRaw() searches the list from
 * allStationActions(), and hashing goes through rawValue() too. A new action therefore needs both
 * a case in the switch and an entry in the list, or it can be written but not read back.
 */
#include "QuilVideoCore/StationAction.h"

#include <QuilPlatform/RawValueChoice.h>

#include <QHash>

namespace quil {

QString rawValue(StationAction action)
{
    // The strings do not share one style of capitals ("StartRecording", "burnVideo",
    // "playvideofile"), and StationMessage writes them into its JSON unchanged, so the exact
    // spelling is part of the message format.
    switch (action) {
    case StationAction::SetCustomerID:
        return QStringLiteral("SetCustomerID");
    case StationAction::NewCustomerSittingStarted:
        return QStringLiteral("newCustomerSittingStarted");
    case StationAction::StartRecording:
        return QStringLiteral("StartRecording");
    case StationAction::StopRecording:
        return QStringLiteral("StopRecording");
    case StationAction::GetStatus:
        return QStringLiteral("GetStatus");
    case StationAction::StatusIsRecording:
        return QStringLiteral("statusIsRecording");
    case StationAction::StatusNotRecording:
        return QStringLiteral("statusNotRecording");
    case StationAction::StatusMovieThumbnailCreated:
        return QStringLiteral("statusMovieThumbnailCreated");
    case StationAction::BurnVideo:
        return QStringLiteral("burnVideo");
    case StationAction::PlayVideoFile:
        return QStringLiteral("playvideofile");
    case StationAction::StopPlayingMovie:
        return QStringLiteral("StopPlayingMovie");
    }
    // Reached only by a value outside the cases above, which gives a null string.
    return {};
}

std::optional<StationAction> stationActionFromRaw(const QString &raw)
{
    return choiceFromRawValue(allStationActions(), raw);
}

const QList<StationAction> &allStationActions()
{
    static const QList<StationAction> all{
        StationAction::SetCustomerID,        StationAction::NewCustomerSittingStarted,
        StationAction::StartRecording,       StationAction::StopRecording,
        StationAction::GetStatus,            StationAction::StatusIsRecording,
        StationAction::StatusNotRecording,   StationAction::StatusMovieThumbnailCreated,
        StationAction::BurnVideo,            StationAction::PlayVideoFile,
        StationAction::StopPlayingMovie,
    };
    return all;
}

const QSet<StationAction> &recordingActions()
{
    static const QSet<StationAction> actions{
        StationAction::GetStatus,          StationAction::StartRecording,     StationAction::StopRecording,
        StationAction::StatusIsRecording,  StationAction::StatusNotRecording, StationAction::StatusMovieThumbnailCreated,
    };
    return actions;
}

size_t qHash(StationAction action, size_t seed)
{
    // Equal actions give equal strings and so equal hashes, as QSet needs.
    return qHash(rawValue(action), seed);
}

} // namespace quil
