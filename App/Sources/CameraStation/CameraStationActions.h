#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quil {

// What the Camera Station's customer-ID sources (the scanner, the companion's
// bus commands) may do to the station: the model fills it once and hands it
// to each, so none of them holds the whole model. Every action is a no-op once
// the model has gone.
struct CameraStationActions {
    std::function<bool()> isRecording;
    std::function<void(const QString &text)> showStatus;
    // Starts a take with the start checks (the customer's movies, the countdown).
    std::function<void()> requestStart;
    // Stops the take after its tail.
    std::function<void(const QString &reason)> requestStop;
    // Stops the take at once.
    std::function<void(const QString &reason)> stopRecording;
    // A stop with no take recording: the take a start under way begins ends
    // as soon as it has begun.
    std::function<void(const QString &reason)> stopTakeWhenBegun;
    // Asks the operator; `onConfirm` runs when the confirming button is chosen.
    std::function<void(const QString &title, const QString &message, const QString &confirmTitle,
                       std::function<void()> onConfirm)>
        ask;
    // The day folder the companion announced with `customerID`; none forgets it.
    std::function<void(const QString &customerID, const std::optional<QString> &path)> setQuilDayFolder;
};

} // namespace quil
