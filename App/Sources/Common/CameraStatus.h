#pragma once

#include "Common/CameraMenuLines.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>

#include <functional>
#include <optional>
#include <utility>

namespace quil {

class UserDefaults;

// The camera and microphone the Camera Station uses, as the tray panel shows
// them: the station's capture writes the applied values, the panel reads
// them and asks for the chosen devices' names. One instance (shared()), made
// on first use and kept for the run; main thread only. Name look-ups run in
// the background; a newer look-up drops an older one's answer.
class CameraStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> cameraName READ cameraName WRITE setCameraName NOTIFY cameraNameChanged)
    Q_PROPERTY(bool isDisconnected READ isDisconnected WRITE setDisconnected NOTIFY isDisconnectedChanged)
    Q_PROPERTY(std::optional<QString> micName READ micName WRITE setMicName NOTIFY micNameChanged)
    Q_PROPERTY(std::optional<QString> appliedSize READ appliedSize WRITE setAppliedSize NOTIFY appliedSizeChanged)
    Q_PROPERTY(std::optional<QString> appliedFrameRate READ appliedFrameRate WRITE setAppliedFrameRate NOTIFY appliedFrameRateChanged)
    Q_PROPERTY(bool isRecording READ isRecording WRITE setRecording NOTIFY isRecordingChanged)
public:
    using WantedNames = CameraMenuLines::WantedNames;
    // Finds a device's name; runs in the background.
    using DeviceLookup = std::function<std::pair<QString, QString>(const std::optional<QString> &uniqueID,
                                                                   CaptureDeviceDiscovery::VirtualDevices)>;

    explicit CameraStatus(DeviceLookup lookUp = &CameraMenuLines::lookUpDevice, QObject *parent = nullptr);
    static CameraStatus &shared();

    // Written by the Camera Station's capture: "unavailable" when it has no
    // camera, none when capture stopped.
    std::optional<QString> cameraName() const { return m_cameraName; }
    void setCameraName(const std::optional<QString> &name);
    bool isDisconnected() const { return m_isDisconnected; }
    void setDisconnected(bool disconnected);
    // None when recording without sound.
    std::optional<QString> micName() const { return m_micName; }
    void setMicName(const std::optional<QString> &name);
    // The capture size's label ("1920×1080") and the rate's label plus " fps",
    // the same texts the panel forms from the settings; compared as texts.
    std::optional<QString> appliedSize() const { return m_appliedSize; }
    void setAppliedSize(const std::optional<QString> &size);
    std::optional<QString> appliedFrameRate() const { return m_appliedFrameRate; }
    void setAppliedFrameRate(const std::optional<QString> &rate);
    bool isRecording() const { return m_isRecording; }
    void setRecording(bool recording);

    // None until the first look-up has finished; then the newest finished one.
    std::optional<WantedNames> wantedNames() const { return m_wantedNames; }
    bool isLookingUpNames() const { return m_namesTask.isRunning(); }

    // Starts a new look-up of the chosen camera's and microphone's names and
    // returns at once; a look-up still running is dropped.
    void refreshWantedNames(const UserDefaults &defaults);

    // The panel's subtitle and its tint (none: the secondary style).
    std::pair<QString, std::optional<QColor>> headline() const;

    static QColor red();
    static QColor green();
    static QColor orange();

Q_SIGNALS:
    void cameraNameChanged();
    void isDisconnectedChanged();
    void micNameChanged();
    void appliedSizeChanged();
    void appliedFrameRateChanged();
    void isRecordingChanged();
    void wantedNamesChanged();

private:
    QCoro::Task<> lookUpWantedNames(std::optional<QString> cameraID, std::optional<QString> micID, bool first,
                                    CaptureDeviceDiscovery::VirtualDevices virtualDevices, CancelToken token);

    std::optional<QString> m_cameraName;
    bool m_isDisconnected = false;
    std::optional<QString> m_micName;
    std::optional<QString> m_appliedSize;
    std::optional<QString> m_appliedFrameRate;
    bool m_isRecording = false;
    std::optional<WantedNames> m_wantedNames;
    DeviceLookup m_lookUp;
    AsyncTask m_namesTask; // the running look-up; declared last, so it is cancelled first
};

} // namespace quil
