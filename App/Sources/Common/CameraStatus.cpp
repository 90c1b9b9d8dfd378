/*
 * Keeps the camera state that capture code writes and the panel reads, and signals a property when
 * its value really changes. Setters go through assign(), whose result decides whether to emit.
 * Name look-ups take a longer path: refreshWantedNames() reads the settings at once,
 * lookUpWantedNames() queries the devices in the background, and the answer is stored after the
 * co_await unless the look-up was cancelled meanwhile. headline() is worked out from the stored
 * fields on each call.
 */
#include "Common/CameraStatus.h"
#include "Common/CameraStationSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/UserDefaults.h>

namespace quil {

namespace {

// True means the field changed and the caller must emit. For an optional, none equals none but
// differs from an empty string, so going from none to "" does signal.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Keeps a missing key (none) apart from a stored empty string (an empty ID); the device look-up
// receives that difference.
std::optional<QString> storedID(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

CameraStatus::CameraStatus(DeviceLookup lookUp, QObject *parent)
    : QObject(parent)
    , m_lookUp(std::move(lookUp))
{
}

CameraStatus &CameraStatus::shared()
{
    static auto *status = new CameraStatus;
    return *status;
}

void CameraStatus::setCameraName(const std::optional<QString> &name)
{
    if (assign(m_cameraName, name))
        Q_EMIT cameraNameChanged();
}

void CameraStatus::setDisconnected(bool disconnected)
{
    if (assign(m_isDisconnected, disconnected))
        Q_EMIT isDisconnectedChanged();
}

void CameraStatus::setMicName(const std::optional<QString> &name)
{
    if (assign(m_micName, name))
        Q_EMIT micNameChanged();
}

void CameraStatus::setAppliedSize(const std::optional<QString> &size)
{
    if (assign(m_appliedSize, size))
        Q_EMIT appliedSizeChanged();
}

void CameraStatus::setAppliedFrameRate(const std::optional<QString> &rate)
{
    if (assign(m_appliedFrameRate, rate))
        Q_EMIT appliedFrameRateChanged();
}

void CameraStatus::setRecording(bool recording)
{
    if (assign(m_isRecording, recording))
        Q_EMIT isRecordingChanged();
}

void CameraStatus::refreshWantedNames(const UserDefaults &defaults)
{
    const auto cameraID = storedID(defaults, CameraStationSettings::desiredCamera.key());
    const auto micID = storedID(defaults, CameraStationSettings::desiredMicrophone.key());
    // Used for the log line alone. A refresh that replaces an unfinished first look-up counts as
    // first too, since nothing has been stored yet.
    const bool first = !m_wantedNames;
    const auto virtualDevices = CameraStationSettings::virtualCapture.read(defaults)
        ? CaptureDeviceDiscovery::VirtualDevices::Listed
        : CaptureDeviceDiscovery::VirtualDevices::Hidden;
    // The member coroutine takes its arguments by value, so its frame owns them and needs neither
    // this lambda nor the settings object later.
    m_namesTask.start([this, cameraID, micID, first, virtualDevices](CancelToken token) {
        return lookUpWantedNames(cameraID, micID, first, virtualDevices, token);
    });
}

QCoro::Task<> CameraStatus::lookUpWantedNames(std::optional<QString> cameraID, std::optional<QString> micID, bool first,
                                              CaptureDeviceDiscovery::VirtualDevices virtualDevices, CancelToken token)
{
    const Clock::SteadyTime started = Clock::system().steadyNow();
    // Captures a copy of m_lookUp and not this: the background work touches no member, so it may
    // still be running when this object is gone.
    auto lookUp = [device = m_lookUp, cameraID, micID, virtualDevices] {
        const auto [camera, cameraLookup] = device(cameraID, virtualDevices);
        const auto [mic, micLookup] = device(micID, virtualDevices);
        return WantedNames{camera, mic, cameraLookup, micLookup};
    };
    const WantedNames names = co_await runInBackground(std::move(lookUp));
    // A newer refresh (or our end) dropped this one: its answer is stale.
    if (token.isCancelled())
        co_return;
    // Comes after the cancel check, so a dropped look-up logs nothing. The time includes waiting
    // for the background work to start and return, not just the two look-ups.
    Log::shared().info("menubar",
                       QStringLiteral("Menu bar panel: camera info ")
                           + CameraMenuLines::durationText(Clock::system().steadyNow() - started)
                           + (first ? QStringLiteral(" (first)") : QString()) + QStringLiteral(" — camera lookup ")
                           + names.cameraLookup + QStringLiteral(", mic lookup ") + names.micLookup);
    if (assign(m_wantedNames, std::optional<WantedNames>(names)))
        Q_EMIT wantedNamesChanged();
}

// The order of the tests is the priority. A camera lost while recording reads "Camera
// disconnected", and a recording without sound still reads "Recording", because the microphone is
// looked at last.
std::pair<QString, std::optional<QColor>> CameraStatus::headline() const
{
    if (!m_cameraName)
        return {QStringLiteral("Camera not in use"), std::nullopt};
    if (m_isDisconnected)
        return {QStringLiteral("Camera disconnected"), red()};
    if (m_isRecording)
        return {QStringLiteral("\u25CF Recording"), red()};
    if (m_micName)
        return {QStringLiteral("Ready"), green()};
    return {QStringLiteral("No microphone"), orange()};
}

QColor CameraStatus::red()
{
    return QColor(0xff, 0x3b, 0x30);
}

QColor CameraStatus::green()
{
    return QColor(0x28, 0xa7, 0x45);
}

QColor CameraStatus::orange()
{
    return QColor(0xff, 0x95, 0x00);
}

} // namespace quil
