/*
 * Builds label, value and warning rows from the camera's live state and the stored settings. With
 * a camera in use, the applied size and rate are compared with the wanted ones and a mismatch
 * raises a warning; otherwise the rows show what the settings ask for. The wanted values are read
 * as typed values first, then formatted as text for the rows. Device lookup stands apart: it gives
 * the name and lookup time for one device ID.
 */
#include "Common/CameraMenuLines.h"

#include "Common/CameraStatus.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/CaptureSize.h>
#include <QuilCaptureKit/FrameRates.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/UserDefaults.h>

#include <cmath>

namespace quil {

namespace {


// A stored preset that isn't in the table is shown by its raw name, so the row is never blank for
// an unfamiliar one.
QString presetLabel(const UserDefaults &defaults)
{
    const QString preset = CameraStationSettings::capturePreset.read(defaults);
    for (const auto &entry : CameraMenuLines::presetLabels()) {
        if (preset == QLatin1String(entry.preset))
            return QString::fromUtf8(entry.label);
    }
    return preset;
}

} // namespace

const QList<CameraMenuLines::PresetLabel> &CameraMenuLines::presetLabels()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The labels hold "×" in UTF-8 and must be decoded as such.
    static const QList<PresetLabel> labels{
        {"AVCaptureSessionPresetHigh", "High (device best)"},
        {"AVCaptureSessionPreset1280x720", "1280 × 720"},
        {"AVCaptureSessionPreset1920x1080", "1920 × 1080"},
        {"AVCaptureSessionPreset3840x2160", "3840 × 2160 (4K)"},
        {"AVCaptureSessionPresetMedium", "Medium"},
    };
    return labels;
}

std::optional<QString> CameraMenuLines::wantedSize(const UserDefaults &defaults)
{
    const auto size = wantedSizeValue(defaults);
    if (!size)
        return std::nullopt;
    return size->label();
}

std::optional<QString> CameraMenuLines::wantedFrameRate(const UserDefaults &defaults)
{
    const auto rate = wantedFrameRateValue(defaults);
    if (!rate)
        return std::nullopt;
    return FrameRates::label(*rate) + QStringLiteral(" fps");
}

std::optional<CaptureSize> CameraMenuLines::wantedSizeValue(const UserDefaults &defaults)
{
    const QString text = CameraStationSettings::captureVideoSize.read(defaults);
    if (text.isEmpty())
        return std::nullopt;
    return CaptureSize::fromStorageValue(text);
}

std::optional<double> CameraMenuLines::wantedFrameRateValue(const UserDefaults &defaults)
{
    const double rate = CameraStationSettings::captureFrameRate.read(defaults);
    // Written as a negation so that NaN, which fails every comparison, is turned away along with
    // zero and negative rates.
    if (!(rate > 0))
        return std::nullopt;
    return rate;
}

// A camera name decides the branch: with one, the rows describe the running capture; without one,
// they need the names already looked up, and there are no rows until those arrive.
std::optional<QList<CameraMenuLines::Row>> CameraMenuLines::rows(const CameraStatus &camera, const UserDefaults &defaults)
{
    const QString preset = presetLabel(defaults);
    const auto size = wantedSize(defaults);
    const auto rate = wantedFrameRate(defaults);
    if (const auto cameraName = camera.cameraName()) {
        const auto [sizeText, sizeWarning] = comparedLine(camera.appliedSize(), size);
        const auto [rateText, rateWarning] = comparedLine(camera.appliedFrameRate(), rate);
        const auto mic = camera.micName();
        return QList<Row>{
            {QStringLiteral("Camera"),
             *cameraName + (camera.isDisconnected() ? QStringLiteral(" (disconnected)") : QString()),
             camera.isDisconnected()},
            {QStringLiteral("Microphone"), mic ? *mic : QStringLiteral("none — recording without sound"), !mic},
            {QStringLiteral("Capture preset"), preset, false},
            {QStringLiteral("Video format"), sizeText, sizeWarning},
            {QStringLiteral("Frame rate"), rateText, rateWarning},
        };
    }
    const auto wanted = camera.wantedNames();
    if (!wanted)
        return std::nullopt;
    // Nothing is being captured here, so no row can disagree with its setting and none is a
    // warning.
    return QList<Row>{
        {QStringLiteral("Camera"), wanted->camera + QStringLiteral(" — not in use"), false},
        {QStringLiteral("Microphone"), wanted->mic, false},
        {QStringLiteral("Capture preset"), preset, false},
        {QStringLiteral("Video format"), size.value_or(QStringLiteral("From capture preset")), false},
        {QStringLiteral("Frame rate"), rate.value_or(QStringLiteral("Camera maximum")), false},
    };
}

// Equality is tested on the formatted text, so both sides must be written the same way. Applied
// "1280×720" against wanted "1920×1080" gives the applied size, a warning sign and "asked for
// 1920×1080", with true. With nothing wanted, any applied value is fine.
std::pair<QString, bool> CameraMenuLines::comparedLine(const std::optional<QString> &applied,
                                                       const std::optional<QString> &wanted)
{
    if (applied) {
        if (!wanted || *wanted == *applied)
            return {*applied, false};
        // U+FE0E after the warning sign asks for its plain text form instead of a colour emoji.
        return {*applied + QStringLiteral(" \u26A0\uFE0E asked for ") + *wanted, true};
    }
    // An applied value that isn't known is a warning even when nothing was asked for.
    QString text = QStringLiteral("unknown");
    if (wanted)
        text += QStringLiteral(" (asked for ") + *wanted + QStringLiteral(")");
    return {text, true};
}

std::pair<QString, QString> CameraMenuLines::lookUpDevice(const std::optional<QString> &uniqueID,
                                                          CaptureDeviceDiscovery::VirtualDevices virtualDevices)
{
    // An empty ID counts as no choice, so the system isn't queried and no time is reported.
    if (!uniqueID || uniqueID->isEmpty())
        return {QStringLiteral("System Default"), QStringLiteral("none")};
    // The steady clock keeps the measured time right if the wall clock is changed during the
    // lookup.
    const Clock::SteadyTime started = Clock::system().steadyNow();
    const auto device = CaptureDeviceDiscovery::deviceWithUniqueID(*uniqueID, virtualDevices);
    // A device that isn't found is named by its ID, and its lookup is timed all the same.
    const QString name = device ? device->localizedName() : *uniqueID + QStringLiteral(" (not connected)");
    return {name, durationText(Clock::system().steadyNow() - started)};
}

QString CameraMenuLines::durationText(std::chrono::nanoseconds duration)
{
    const double milliseconds = std::chrono::duration<double, std::milli>(duration).count();
    // 12,500,000 ns is 12.5 and gives "13 ms"; 400,000 ns gives "0 ms".
    return QString::number(std::llround(milliseconds)) + QStringLiteral(" ms");
}

} // namespace quil
