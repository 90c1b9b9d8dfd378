#pragma once

#include "Common/SettingRule.h"
#include "Common/ViewfinderPosition.h"
#include "Common/ViewfinderShowStyle.h"

#include <QuilCaptureKit/FrameRates.h>
#include <QuilPlatform/SettingKey.h>

namespace quil {

// The Camera Station's settings catalogue: each key once, with its default and
// its reading rule, shared by the model, the settings forms and the views.
struct CameraStationSettings {
    // Who the customer is.
    static inline const SettingKey<bool> interfaceWithQuil{"prefInterfaceWithQuil", true, &SettingRule::truthValue};
    static inline const SettingKey<bool> promptForIDBeforeRecording{"prefPromptForIDBeforeRecording", false,
                                                                    &SettingRule::boolean};
    static inline const SettingKey<bool> allowBarcodeScan{"preDoAllowBarcodeScan", false, &SettingRule::truthValue};
    static inline const SettingKey<bool> promptToConfirmScan{"preDoPromptToConfirmScan", false, &SettingRule::truthValue};
    static inline const SettingKey<bool> autoStartRecording{"prefAutoStartRecording", true, &SettingRule::truthValue};

    // The take.
    static inline const SettingKey<double> delayRecordingSeconds{"prefDelayRecordingInSeconds", 0, &SettingRule::number};
    static inline const SettingKey<double> additionalRecordingSeconds{"prefAdditionalRecordingInSeconds", 0,
                                                                      &SettingRule::number};
    static inline const SettingKey<double> recordingTimeLimit{"prefKioskRecordingTimeLimit", 0, &SettingRule::number};
    static inline const SettingKey<bool> alwaysOverwriteIfExists{"prefAlwaysOverwriteIfExists", false, &SettingRule::boolean};
    static inline const SettingKey<bool> allowMovieToBeEdited{"prefDoAllowMovieToBeEdited", false, &SettingRule::boolean};
    static inline const SettingKey<bool> removeWorkingMovieWhenProcessed{"prefRemoveWorkingDirectoryMovieWhenProcessed",
                                                                         true, &SettingRule::truthValue};
    static inline const SettingKey<int> keepWorkingFilesDays{"prefKeepWorkingFilesDays", 0, &SettingRule::dayCount};
    static inline const SettingKey<int> keepCustomerMovieDays{"prefKeepCustomerMovieDays", 7, &SettingRule::dayCount};
    static inline const SettingKey<QString> pipelineMode{"prefPipelineMode", QStringLiteral("auto"), &SettingRule::text};

    // The camera and microphone.
    static inline const SettingKey<QString> desiredCamera{"prefDesiredCamera", QString(), &SettingRule::text};
    static inline const SettingKey<QString> desiredMicrophone{"prefDesiredMicrophone", QString(), &SettingRule::text};
    static inline const SettingKey<QString> capturePreset{"prefLastCaptureDevice2",
                                                          QStringLiteral("AVCaptureSessionPresetHigh"), &SettingRule::text};
    static inline const SettingKey<QString> captureVideoSize{"prefCaptureVideoSize", QStringLiteral("1920x1080"),
                                                             &SettingRule::text};
    // Frames per second; 0 or less asks for none (the camera's maximum).
    static inline const SettingKey<double> captureFrameRate{"prefCaptureFrameRate", FrameRates::defaultRate,
                                                            &SettingRule::numberElseZero};
    // Lists the virtual camera and microphone too (never saved by `make run`).
    static inline const SettingKey<bool> virtualCapture{"debugVirtualCapture", false, &SettingRule::boolean};

    // The floating Video Status window.
    static inline const SettingKey<bool> showVideoStatusWindow{"prefShowVideoStatusWindow", true, &SettingRule::boolean};
    static inline const SettingKey<bool> statusViewfinderShown{"prefStatusViewfinderShown", false, &SettingRule::boolean};
    static inline const SettingKey<QString> statusViewfinderPosition{
        "prefStatusViewfinderPosition", rawValue(ViewfinderPosition::below),
        &SettingRule::choiceText<&viewfinderPositionFromRaw>};
    static inline const SettingKey<QString> statusViewfinderShowStyle{
        "prefStatusViewfinderShowStyle", rawValue(ViewfinderShowStyle::slide),
        &SettingRule::choiceText<&viewfinderShowStyleFromRaw>};
    static inline const SettingKey<double> statusPanelScale{"prefStatusPanelScale", 1.0, &SettingRule::number};

    // The upload copy of each finished movie.
    static inline const SettingKey<bool> enablePrepareForUpload{"prefEnablePrepareForUpload", false, &SettingRule::boolean};
    // The raw value of an UploadCopySource (the uploads' choice, read by the
    // uploads' copy destination); "directUpload" is that of directUpload.
    static inline const SettingKey<QString> copyToUploadFolderSource{"prefCopyToUploadFolderSource",
                                                                     QStringLiteral("directUpload"), &SettingRule::text};

    // Shown big and green while the station is idle; the model shows the
    // default for a stored text that is only white space.
    static inline const SettingKey<QString> systemReadyMessage{"prefSystemReadyMessage", QStringLiteral("System Ready…"),
                                                               &SettingRule::text};
};

} // namespace quil
