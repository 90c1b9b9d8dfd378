#pragma once

#include "Shared/StandardDefaults.h"

#include <QString>

namespace quil {

class UserDefaults;

// The Camera Station model. Its settings readers are static: each reads its key
// at every call (nothing is cached, so a change in the settings takes effect at
// the next use) and gives its default for a missing or wrongly typed value, by
// the rule of StoredValue. They may be called on any thread that owns
// `defaults`; the standard defaults live on the main thread.
class CameraStationModel {
public:
    static constexpr auto kAutoStartRecordingKey = "prefAutoStartRecording";
    static constexpr auto kRemoveWorkingMovieKey = "prefRemoveWorkingDirectoryMovieWhenProcessed";
    static constexpr auto kKeepWorkingFilesDaysKey = "prefKeepWorkingFilesDays";
    static constexpr auto kKeepCustomerMovieDaysKey = "prefKeepCustomerMovieDays";
    static constexpr auto kSystemReadyMessageKey = "prefSystemReadyMessage";
    static constexpr auto kShowVideoStatusWindowKey = "prefShowVideoStatusWindow";

    // A stored truth value; true otherwise.
    static bool autoStartRecording(const UserDefaults &defaults = StandardDefaults::shared());
    static bool removeWorkingMovieWhenProcessed(const UserDefaults &defaults = StandardDefaults::shared());
    // A stored whole number, or 0 when it is below 1; the default (0 and 7)
    // otherwise.
    static int keepWorkingFilesDays(const UserDefaults &defaults = StandardDefaults::shared());
    static int keepCustomerMovieDays(const UserDefaults &defaults = StandardDefaults::shared());
    // The stored text trimmed of white space and line breaks; "System Ready…"
    // when that is empty or missing.
    static QString systemReadyMessage(const UserDefaults &defaults = StandardDefaults::shared());
    // True when absent; otherwise the store's own Boolean reading of the value
    // (a number is true when not zero).
    static bool showVideoStatusWindow(const UserDefaults &defaults = StandardDefaults::shared());
};

} // namespace quil
