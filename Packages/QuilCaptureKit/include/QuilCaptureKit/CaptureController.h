#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SerialExecutor.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "QuilCaptureKit/CaptureApplied.h"
#include "QuilCaptureKit/CaptureDeviceInfo.h"
#include "QuilCaptureKit/CaptureFormatInfo.h"
#include "QuilCaptureKit/CaptureSize.h"

class QTimer;

namespace quil {

class CaptureDevice;
struct CaptureDeviceFormat;
class CaptureMovieFileOutput;
class CaptureSession;

// The capture engine's one stateful object: an observable model that owns one
// capture session, one movie output and one serial work queue
// ("quil.capturekit.session") on which every session and device change runs.
//
// Lives on the main thread; every member but sessionWorkQueue and
// availableFormats is called there, and none of those blocks it (availableFormats
// scans the devices, so the main thread runs it in the background). It never logs and reads no settings: the
// host says whether the virtual devices are listed. Destroyed while one of its
// operations is awaited, the operation comes back without touching it again:
// configure throws CancellationError, the others return.
class CaptureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quil::CaptureDeviceInfo> videoDevices READ videoDevices NOTIFY videoDevicesChanged)
    Q_PROPERTY(QList<quil::CaptureDeviceInfo> audioDevices READ audioDevices NOTIFY audioDevicesChanged)
    Q_PROPERTY(std::optional<QString> activeVideoDeviceID READ activeVideoDeviceID NOTIFY activeVideoDeviceIDChanged)
    Q_PROPERTY(std::optional<QString> activeAudioDeviceID READ activeAudioDeviceID NOTIFY activeAudioDeviceIDChanged)
    Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY isSessionRunningChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(std::optional<QDateTime> recordingStartedAt READ recordingStartedAt NOTIFY recordingStartedAtChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<quil::CaptureApplied> applied READ applied NOTIFY appliedChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)

public:
    using VirtualDevices = CaptureDeviceDiscovery::VirtualDevices;
    // Called once per recording, on the main thread: the file and the
    // recording's error (none for success).
    using RecordingCompletion = std::function<void(const QString &path, const std::optional<PlatformError> &error)>;

    explicit CaptureController(VirtualDevices virtualDevices = VirtualDevices::Hidden, Clock &clock = Clock::system(),
        QObject *parent = nullptr);
    ~CaptureController() override;

    const std::shared_ptr<CaptureSession> &session() const { return m_session; }
    QList<CaptureDeviceInfo> videoDevices() const { return m_videoDevices; }
    QList<CaptureDeviceInfo> audioDevices() const { return m_audioDevices; }
    std::optional<QString> activeVideoDeviceID() const { return m_activeVideoDeviceID; }
    std::optional<QString> activeAudioDeviceID() const { return m_activeAudioDeviceID; }
    bool isSessionRunning() const { return m_isSessionRunning; }
    bool isRecording() const { return m_isRecording; }
    std::optional<QDateTime> recordingStartedAt() const { return m_recordingStartedAt; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<CaptureApplied> applied() const { return m_applied; }
    float audioLevel() const { return m_audioLevel; }

    // Device discovery: one scan in the background, then the lists. When
    // scans overlap, only the latest one's lists are published.
    QCoro::Task<> refreshDevices();
    // Any thread. Throws CaptureError::deviceNotFound.
    static QList<CaptureFormatInfo> availableFormats(const std::optional<QString> &deviceID, VirtualDevices virtualDevices);

    // Session set-up: scans the devices once, in the background, and finds the
    // requested ones in that scan. Throws CaptureError (notAuthorized, deviceNotFound,
    // cannotAddInput, cannotAddOutput) or the PlatformError of a camera that
    // does not open; microphone, size, rate and lock problems are warnings.
    QCoro::Task<CaptureApplied> configure(std::optional<QString> videoDeviceID, std::optional<QString> audioDeviceID,
        QString preset, std::optional<CaptureSize> size, std::optional<double> frameRate);
    QCoro::Task<> start();
    QCoro::Task<bool> refreshRunningState();
    // Waits at most 5 s for a recording in progress, then stops the session.
    QCoro::Task<> stop();

    // Runs `body` on the work queue, after everything queued before it.
    template<typename F>
    QCoro::Task<std::invoke_result_t<F>> onWorkQueue(F body)
    {
        return m_workQueue->run(std::move(body));
    }

    // Recording. Throws CaptureError::notConfigured or alreadyRecording.
    void startRecording(const QString &path, RecordingCompletion completion);
    void stopRecording();
    // True when nothing was recording or the recording finished in time.
    QCoro::Task<bool> stopRecordingAndWait(double timeoutSeconds);
    int finishWaiterCount() const { return int(m_finishWaiters.size()); }

    // Level meter: ten reads a second while on, one at most in flight.
    void startAudioLevelMeter();
    void stopAudioLevelMeter();
    bool isAudioLevelMeterRunning() const { return m_audioLevelTimer != nullptr; }
    // One tick of the meter.
    void scheduleAudioLevelRead();
    // The meter's level for the average power (dB) of each audio channel: the
    // linear amplitude of the loudest, 10^(dB/20); 0 without channels.
    static float levelForChannelPowers(const std::vector<float> &decibels);
    // Level reads performed on the work queue so far (diagnostics).
    quint64 audioLevelReadCount() const { return m_audioLevelReads->load(); }

    // The frame duration to set for `rate` in `format`: a range's own end
    // durations at its ends, else the rate's duration clamped into the range;
    // none when no range holds the rate. Any thread.
    static std::optional<MediaTime> supportedFrameDuration(const CaptureDeviceFormat &format, double rate);

    // The queue attached to a session, or the shared "quil.capturekit.session.unowned" queue.
    static std::shared_ptr<SerialExecutor> sessionWorkQueue(const CaptureSession &session);

Q_SIGNALS:
    void videoDevicesChanged();
    void audioDevicesChanged();
    void activeVideoDeviceIDChanged();
    void activeAudioDeviceIDChanged();
    void isSessionRunningChanged();
    void isRecordingChanged();
    void recordingStartedAtChanged();
    void lastErrorChanged();
    void appliedChanged();
    void audioLevelChanged();

private:
    struct Requested {
        std::shared_ptr<CaptureDevice> device;
        std::optional<CaptureSize> size;
        std::optional<double> frameRate;
    };
    struct FinishWaiter;
    struct RecorderDelegate;

    struct DeviceScan {
        CaptureDeviceDiscovery::Listing cameras;
        CaptureDeviceDiscovery::Listing microphones;
    };
    // Scans off the main thread; the lists are published unless a later scan started meanwhile.
    QCoro::Task<DeviceScan> scanDevices();
    void publishDevices(const DeviceScan &scan);

    void setVideoDevices(const QList<CaptureDeviceInfo> &devices);
    void setAudioDevices(const QList<CaptureDeviceInfo> &devices);
    void setActiveVideoDeviceID(const std::optional<QString> &id);
    void setActiveAudioDeviceID(const std::optional<QString> &id);
    void setIsSessionRunning(bool running);
    void setIsRecording(bool recording);
    void setRecordingStartedAt(const std::optional<QDateTime> &at);
    void setLastError(const std::optional<QString> &error);
    void setApplied(const std::optional<CaptureApplied> &applied);
    void setAudioLevel(float level);

    static void recordingFinished(QPointer<CaptureController> controller, const RecordingCompletion &completion,
        const QString &path, const std::optional<PlatformError> &error);
    void resolveFinishWaiters();
    static QCoro::Task<> expireFinishWaiter(QPointer<CaptureController> controller, std::shared_ptr<FinishWaiter> waiter,
        std::chrono::nanoseconds timeout, Clock *clock);
    void publishAudioLevel(float level);

    VirtualDevices m_virtualDevices;
    Clock &m_clock;
    std::shared_ptr<CaptureSession> m_session;
    QList<CaptureDeviceInfo> m_videoDevices;
    QList<CaptureDeviceInfo> m_audioDevices;
    std::optional<QString> m_activeVideoDeviceID;
    std::optional<QString> m_activeAudioDeviceID;
    bool m_isSessionRunning = false;
    bool m_isRecording = false;
    std::optional<QDateTime> m_recordingStartedAt;
    std::optional<QString> m_lastError;
    std::optional<CaptureApplied> m_applied;
    float m_audioLevel = 0;
    std::shared_ptr<SerialExecutor> m_workQueue;
    std::shared_ptr<CaptureMovieFileOutput> m_movieOutput;
    std::shared_ptr<RecorderDelegate> m_recorderDelegate;
    QTimer *m_audioLevelTimer = nullptr;
    bool m_audioLevelReadPending = false;
    std::shared_ptr<std::atomic<quint64>> m_audioLevelReads;
    std::vector<std::shared_ptr<FinishWaiter>> m_finishWaiters;
    std::optional<Requested> m_requested;
    quint64 m_scanGeneration = 0;
};

} // namespace quil
