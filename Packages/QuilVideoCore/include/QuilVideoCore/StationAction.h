#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quil {

// The action words of the station bus. Their letter case is part of the
// protocol ("playvideofile", "SetCustomerID"), so reading is exact.
enum class StationAction {
    SetCustomerID,
    NewCustomerSittingStarted,
    StartRecording,
    StopRecording,
    GetStatus,
    StatusIsRecording,
    StatusNotRecording,
    StatusMovieThumbnailCreated,
    BurnVideo,
    PlayVideoFile,
    StopPlayingMovie,
};

QString rawValue(StationAction action);
// The action whose word equals `raw` exactly (case-sensitive, not trimmed).
std::optional<StationAction> stationActionFromRaw(const QString &raw);
// Every action, in declaration order.
const QList<StationAction> &allStationActions();
// The two recording commands, the status request and the three recording statuses.
const QSet<StationAction> &recordingActions();

size_t qHash(StationAction action, size_t seed = 0);

} // namespace quil
