#pragma once

#include <QuilCaptureKit/CaptureDeviceInfo.h>

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// The Camera Station's rules for the camera and microphone it asks for and
// for when a plugged-in device is worth a new capture configuration. Pure
// functions over the capture engine's device lists; any thread.
class CaptureDeviceChoice {
public:
    CaptureDeviceChoice() = delete;

    // What is in use now, as the rules for a connected device read it.
    struct InUse {
        std::optional<QString> cameraID;
        std::optional<QString> microphoneID;
        bool cameraLost = false;
        bool microphoneLost = false;
    };

    // The listed device with that ID, if any.
    static std::optional<CaptureDeviceInfo> deviceWithID(const QList<CaptureDeviceInfo> &devices,
                                                         const std::optional<QString> &id);
    // The first camera that is plugged in rather than built in.
    static std::optional<CaptureDeviceInfo> firstExternalCamera(const QList<CaptureDeviceInfo> &cameras);
    // A plugged-in camera's own microphone: the first whose name is the
    // camera's, else the first whose ID holds the camera's name. None for no
    // camera, an unknown one or a built-in one.
    static std::optional<CaptureDeviceInfo> ownMicrophone(const QList<CaptureDeviceInfo> &cameras,
                                                          const QList<CaptureDeviceInfo> &microphones,
                                                          const std::optional<QString> &cameraID);
    // Whether a connected camera calls for a new configuration: the desired one
    // when a camera is chosen; otherwise any but a built-in one while the camera
    // in use is fine.
    static bool cameraConnectionCounts(const CaptureDeviceInfo &connected, const std::optional<QString> &desiredID,
                                       const InUse &inUse);
    // The same for a microphone: the desired one when chosen; otherwise the
    // camera in use's own microphone when another (or none) is in use, or any
    // while none is in use or the one in use was lost.
    static bool microphoneConnectionCounts(const QString &connectedID, const std::optional<QString> &desiredID,
                                           const std::optional<CaptureDeviceInfo> &ownMicrophoneOfCameraInUse,
                                           const InUse &inUse);
    // The capture engine's preset for a stored preset name; "high" for any
    // name it does not know.
    static QString enginePreset(const QString &storedName);
};

} // namespace quil
