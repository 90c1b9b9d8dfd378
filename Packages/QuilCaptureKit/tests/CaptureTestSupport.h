/*
 * Gives the tests the virtual devices' identifiers, a check for camera device nodes, and facts
 * about movies obtained by running ffprobe as a child process. probeMovie returns the whole JSON
 * report, from which streamOfType picks one stream, while firstPacketTime starts its own ffprobe
 * run. A failed probe comes back as an empty optional rather than a test failure, so callers must
 * check it before use.
 */
#pragma once

// Helpers shared by this package's tests: the virtual devices and movie probing.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <QuilPlatform/CaptureDeviceDiscovery.h>

#include <QDir>

#include <optional>

namespace quil::test {

inline const QString &virtualCamera()
{
    return CaptureDeviceDiscovery::virtualCameraID();
}

inline const QString &virtualMicrophone()
{
    return CaptureDeviceDiscovery::virtualMicrophoneID();
}

// Device nodes are neither regular files nor folders, so the listing needs the System filter;
// without it /dev/video0 would be passed over.
inline bool machineHasCameraNodes()
{
    return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
}

// ffprobe's view of a movie: format and streams, with packet timing.
inline std::optional<QJsonObject> probeMovie(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                               QStringLiteral("json"), QStringLiteral("-show_format"),
                                               QStringLiteral("-show_streams"), path});
    // An ffprobe that cannot be started makes the wait return false, as does a run longer than 60
    // seconds.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return std::nullopt;
    const auto document = QJsonDocument::fromJson(probe.readAllStandardOutput());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

inline QJsonObject streamOfType(const QJsonObject &probe, const QString &type)
{
    for (const auto &value : probe.value(QStringLiteral("streams")).toArray()) {
        if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return value.toObject();
    }
    // No match gives an empty object, whose lookups yield undefined values instead of errors.
    return {};
}

// The presentation time of the first packet of a stream type, read from the packets themselves.
inline std::optional<double> firstPacketTime(const QString &path, const QString &selector)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                               selector, QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                               QStringLiteral("-read_intervals"), QStringLiteral("%+#1"), QStringLiteral("-of"),
                                               QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    // Empty or non-numeric output leaves ok false, so a missing time cannot pass for 0.
    const double time = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0).toDouble(&ok);
    return ok ? std::optional<double>(time) : std::nullopt;
}

} // namespace quil::test
