#pragma once

#include "Common/SettingRule.h"

#include <QuilPlatform/SettingKey.h>

namespace quil {

// The uploads' settings catalogue: each key once, with its default and its
// reading rule, shared by the uploads controller, the settings form and the
// station windows.
struct UploadSettings {
    // Every upload setting's key begins so.
    static constexpr auto kKeyPrefix = "prefRQ7Upload";
    static inline const SettingKey<bool> uploadIsRunning{"prefRQ7UploadIsRunning", false, &SettingRule::boolean};
    // Working days the doneUpload folder keeps a movie; 0 empties it at once.
    static inline const SettingKey<int> deleteDoneAfterDays{"prefRQ7UploadDeleteDoneAfterDays", 1, &SettingRule::dayCount};
    // The two upload folders. Their defaults lie in the shared folder and
    // depend on where it is, so AppPrefs::defaultFolderPath gives them and
    // UploadsController::folderPath reads them.
    static constexpr auto kForUploadFolderKey = "prefRQ7UploadForUploadFolder";
    static constexpr auto kDoneFolderKey = "prefRQ7UploadDoneFolder";
};

} // namespace quil
