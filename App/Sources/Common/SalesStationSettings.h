#pragma once

#include "Common/CameraStationSettings.h"
#include "Common/SettingRule.h"

#include <QuilPlatform/SettingKey.h>

namespace quil {

// The Sales Station's settings catalogue: each key once, with its default and
// its reading rule. Keys both stations edit are the Camera Station's.
struct SalesStationSettings {
    // Behaviour.
    static inline const SettingKey<bool> findNextCustomerById{"prefFindNextCustomerById", true, &SettingRule::boolean};
    static inline const SettingKey<bool> loopMovieInPlayback{"prefSalesLoopMoveInPlayBack", true, &SettingRule::boolean};
    static inline const SettingKey<bool> &allowMovieToBeEdited = CameraStationSettings::allowMovieToBeEdited;
    static inline const SettingKey<bool> &interfaceWithQuil = CameraStationSettings::interfaceWithQuil;

    // The kiosk.
    // Only a stored Boolean turns the kiosk off, as the Sales window reads it.
    static inline const SettingKey<bool> runInKioskMode{"prefRunSalesWindowInKioskMode", true, &SettingRule::truthValue};
    static inline const SettingKey<bool> kioskOnExternalScreen{"prefKioskUseExternalScreen", true, &SettingRule::boolean};
    static inline const SettingKey<bool> showFindMovieButton{"prefShowFindMovieButton", false, &SettingRule::boolean};
    static inline const SettingKey<bool> showMakeMovieButton{"prefShowMakeMovieButton", false, &SettingRule::boolean};
    // Files here replace the built-in kiosk art by name; empty for the built-in art.
    static inline const SettingKey<QString> customKioskFolder{"prefCustomForKioskFolder", QString(), &SettingRule::text};

    // The customer display.
    static inline const SettingKey<bool> customerWindowOnExternalScreen{"prefSalesShowCustomerWindowOnExternalScreen",
                                                                        false, &SettingRule::boolean};

    // Purchase delivery.
    static inline const SettingKey<bool> &enablePrepareForUpload = CameraStationSettings::enablePrepareForUpload;
    static inline const SettingKey<bool> promptForEmail{"prefPromptForEmail", false, &SettingRule::boolean};
    static inline const SettingKey<bool> mustConfirmEmail{"prefMustConfirmEmail", false, &SettingRule::boolean};
    static inline const SettingKey<bool> burnUSBFlash{"prefDoBurnUSBFlash", false, &SettingRule::boolean};
    static inline const SettingKey<QString> finalMovieNameTemplate{"prefFinalMovieFileNameFormatString",
                                                                   QStringLiteral("Our-Big-Day_[id].mov"),
                                                                   &SettingRule::text};

    // The settings window's last tab, by its raw value.
    static inline const SettingKey<QString> lastSettingsTab{"uiSalesLastSettingsTab", QStringLiteral("pref"),
                                                            &SettingRule::text};
};

} // namespace quil
