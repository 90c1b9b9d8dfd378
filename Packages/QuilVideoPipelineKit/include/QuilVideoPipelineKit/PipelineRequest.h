#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace quil {

// What to compose: one take between an optional lead-in and lead-out, written
// to one output with a JPEG thumbnail beside it (the output's path with
// ".jpg" appended). A plain value; every field may be read and written.
struct PipelineRequest {
    // Takes every field in order. Only here are the loop count clamped to
    // 0...99 and the time-lapse to 0.01...1.0; assigning a field later stores
    // it as given.
    PipelineRequest(QUrl inputURL, QUrl outputURL, std::optional<double> thumbnailTimestamp,
                    std::optional<QUrl> introURL, std::optional<QUrl> outroURL, std::optional<QSizeF> outputSize,
                    qint64 frameRate, qint64 compression, std::optional<QString> preset,
                    std::optional<QUrl> overlayURL, bool overlayIsSquare, qint64 loopCount, double timeLapse);

    QUrl inputURL;
    QUrl outputURL;
    // Seconds into the take; absent means the engine's default.
    std::optional<double> thumbnailTimestamp;
    std::optional<QUrl> introURL;
    std::optional<QUrl> outroURL;
    // Absent means the take's own size.
    std::optional<QSizeF> outputSize;
    // Built-in engine only.
    qint64 frameRate;
    // Built-in engine only; higher means stronger compression, a lower bit rate.
    qint64 compression;
    // Script engine only, from here on.
    std::optional<QString> preset;
    std::optional<QUrl> overlayURL;
    bool overlayIsSquare;
    qint64 loopCount;
    double timeLapse;

    // Every field equal; sizes and times compare exactly, not fuzzily.
    friend bool operator==(const PipelineRequest &a, const PipelineRequest &b);
};

} // namespace quil
