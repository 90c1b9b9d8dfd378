#pragma once

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>

#include <QFlags>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quil {

class CameraStatus;
class CaptureDeviceMonitor;
class Clock;
class UserDefaults;

// The Camera Station's watch over its capture devices: which camera and
// microphone the settings and the plugged-in devices choose, what a device
// that comes or goes means for the running capture (a lost camera or
// microphone, a reconfiguration after a short pause), and what the tray panel
// shows of the capture in force. Owned by the model; main thread only.
class CaptureDeviceWatch final : public QObject {
    Q_OBJECT

public:
    // What a plugged-in device carries.
    enum class MediaKind { Video = 0x1, Audio = 0x2 };
    Q_DECLARE_FLAGS(MediaKinds, MediaKind)

    struct Hooks {
        // Shows a line in the station's status.
        std::function<void(const QString &text)> showStatus;
        // Runs a flow of the station's own (failures shown in its status).
        std::function<void(std::function<QCoro::Task<>(CancelToken)> flow)> runFlow;
        // Configures and starts capture anew with the devices chosen now.
        std::function<QCoro::Task<>()> reconfigure;
    };

    // `monitor` null: one of its own, made at first use.
    CaptureDeviceWatch(CaptureController &capture, UserDefaults &defaults, Clock &clock, CameraStatus &cameraStatus,
                       CaptureDeviceMonitor *monitor, Hooks hooks, QObject *parent = nullptr);
    ~CaptureDeviceWatch() override;

    // Listens to devices coming and going, once.
    void installObservers();
    void removeObservers();
    const QList<QMetaObject::Connection> &observers() const { return m_observers; }
    bool activeCameraLost() const { return m_activeCameraLost; }
    bool activeMicLost() const { return m_activeMicLost; }
    const AsyncTask &reconfigureTask() const { return m_reconfigureTask; }
    bool isReconfigurePending() const { return m_reconfigureTask.isRunning(); }

    // Capture runs again with the chosen devices: none counts as lost.
    void captureRestarted();
    void scheduleReconfigure(const QString &reason);
    void deviceDisconnected(const QString &uniqueID, const QString &name);
    void deviceConnected(const QString &uniqueID, const QString &name, MediaKinds carries);
    // Tells the tray panel what capture is in force.
    void publishCameraStatus();

    std::optional<QString> storedDeviceID(const QString &key) const;
    // These three choose from the capture engine's device lists as its last
    // refresh left them, so that no device scan blocks the main thread.
    std::optional<QString> desiredCameraID();
    std::optional<QString> desiredMicrophoneID(const std::optional<QString> &cameraID);
    // None for no camera, an unknown one or a built-in one.
    std::optional<CaptureDeviceInfo> cameraOwnMicrophone(const std::optional<QString> &cameraID) const;
    // The capture session preset's name.
    QString capturePreset() const;
    std::optional<double> captureFrameRate() const;

Q_SIGNALS:
    void observersChanged();
    void activeCameraLostChanged();
    void activeMicLostChanged();
    void reconfigureTaskChanged();

private:
    void setObservers(QList<QMetaObject::Connection> observers);
    void setActiveCameraLost(bool lost);
    void setActiveMicLost(bool lost);

    CaptureController &m_capture;
    UserDefaults &m_defaults;
    Clock &m_clock;
    CameraStatus &m_cameraStatus;
    CaptureDeviceMonitor *m_monitor;
    std::unique_ptr<CaptureDeviceMonitor> m_ownMonitor; // made at first use when none was given
    Hooks m_hooks;
    QList<QMetaObject::Connection> m_observers;
    bool m_activeCameraLost = false;
    bool m_activeMicLost = false;
    AsyncTask m_reconfigureTask; // last: cancelled first
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CaptureDeviceWatch::MediaKinds)

} // namespace quil
