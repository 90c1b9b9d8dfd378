#pragma once

#include <QList>
#include <QString>

#include <QuilCaptureKit/CaptureSize.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>

#include <chrono>
#include <optional>
#include <utility>

namespace quil {

class CameraStatus;
class UserDefaults;

// The rules that turn the camera status and the capture settings into the
// tray panel's rows. Pure functions; lookUpDevice blocks (run it in the
// background), the rest run anywhere.
class CameraMenuLines {
public:
    CameraMenuLines() = delete;

    // The chosen camera and microphone by name, with how long each lookup took.
    struct WantedNames {
        QString camera;
        QString mic;
        QString cameraLookup; // "12 ms", or "none" when nothing was looked up
        QString micLookup;

        bool operator==(const WantedNames &) const = default;
    };

    // One info row; the labels of one list are distinct.
    struct Row {
        QString label;
        QString value;
        bool isWarning = false;

        bool operator==(const Row &) const = default;
    };

    struct PresetLabel {
        const char *preset;
        const char *label;
    };
    static const QList<PresetLabel> &presetLabels();

    // The rows for `camera` and the settings in `defaults`; none while nothing is known yet.
    static std::optional<QList<Row>> rows(const CameraStatus &camera, const UserDefaults &defaults);
    // The applied value compared as text with the wanted one: (text, isWarning).
    static std::pair<QString, bool> comparedLine(const std::optional<QString> &applied,
                                                 const std::optional<QString> &wanted);
    // (name, lookup time): "System Default" for no ID, "<id> (not connected)" for an absent device.
    static std::pair<QString, QString> lookUpDevice(const std::optional<QString> &uniqueID,
                                                    CaptureDeviceDiscovery::VirtualDevices virtualDevices);
    // Whole milliseconds, halves away from zero, then " ms".
    static QString durationText(std::chrono::nanoseconds duration);

    // The settings' wanted size ("1920×1080") and rate ("29.97 fps"); none when unset or unusable.
    static std::optional<QString> wantedSize(const UserDefaults &defaults);
    static std::optional<QString> wantedFrameRate(const UserDefaults &defaults);
    // The same as values, as the Camera Station asks the capture engine for them:
    // "prefCaptureVideoSize" ("1920x1080" when missing) and "prefCaptureFrameRate"
    // (29.97 when missing; none when it is no number or not above 0).
    static std::optional<CaptureSize> wantedSizeValue(const UserDefaults &defaults);
    static std::optional<double> wantedFrameRateValue(const UserDefaults &defaults);
};

} // namespace quil
