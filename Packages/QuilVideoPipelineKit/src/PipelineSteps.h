#pragma once

// The steps AVFoundationPipeline is built from; private to QuilVideoPipelineKit
// (its tests and benchmarks reach them too). Stateless; each awaitable step
// does its blocking work off the calling thread.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/MediaComposition.h>
#include <QuilPlatform/MediaTime.h>
#include <QuilPlatform/MovieFileType.h>

#include "QuilVideoPipelineKit/PipelineRequest.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace quil {

class PlatformError;

class PipelineSteps {
public:
    PipelineSteps() = delete;

    // --- Input and thumbnail ---

    struct CompatibleInput {
        QUrl usableInput;
        // A hidden, repaired copy the caller removes when done.
        std::optional<QUrl> temporaryCopy;
    };
    // A QuickTime-branded take whose audio cannot be listed is used through a
    // hidden copy whose brand reads "isom", when the copy does list audio.
    // Never throws: anything that fails leaves the input as it is.
    static QCoro::Task<CompatibleInput> compatibleInput(QUrl input);
    // The file-type box's major brand, or nothing when the file has none.
    static std::optional<QString> majorBrand(const QUrl &file);
    // Rewrites every "qt  " brand of the file-type box to "isom" in place;
    // whether it wrote a change.
    static bool patchMajorBrand(const QUrl &file);
    // Where in a take of `takeDuration` the thumbnail is taken: the requested
    // time, or the middle, kept between 0 and 0.05 s before the end; timescale 600.
    static MediaTime thumbnailTime(MediaTime takeDuration, std::optional<double> requested);
    // Writes the output's path + ".jpg" from `take`, upright; returns its URL.
    // Throws PipelineError::exportFailed or a PlatformError.
    static QCoro::Task<QUrl> writeThumbnail(QUrl take, PipelineRequest request, CancelToken token);

    // --- Chapters (conformed once into the cache, then joined) ---

    // Encodes the take alone and joins it with the conformed chapters.
    static QCoro::Task<> composeWithChapters(PipelineRequest request, QList<QUrl> parts, QUrl cacheFolder,
                                             QSizeF renderSize, CancelToken token,
                                             std::function<void(double)> progress = {});
    // The chapter re-encoded to the size, rate and compression, from the cache
    // when there, else encoded into it. Two calls for the same cache file run
    // one after the other, and a failed one leaves no file under the cache name.
    static QCoro::Task<QUrl> conformedChapter(QUrl chapter, qint64 frameRate, qint64 compression, QUrl cacheFolder,
                                              QSizeF renderSize, CancelToken token);
    // "conform-<stem>-<mtime>-<w>x<h>-<rate>-c<compression>.mp4".
    static QString conformedChapterName(const QString &stem, qint64 modificationTime, QSizeF renderSize,
                                        qint64 frameRate, qint64 compression);

    // --- Joining, encoding, exporting ---

    // Joins parts that share one encoding without re-encoding. Throws
    // PipelineError::noVideoTrack when no part has video,
    // PipelineError::exportFailed("passthrough: ...") when they cannot be
    // joined as they are, or a PlatformError.
    static QCoro::Task<> passthroughConcat(QList<QUrl> parts, QUrl output, CancelToken token);
    // Re-encodes the parts to H.264 High at averageBitRate() and AAC.
    static QCoro::Task<> encode(QList<QUrl> parts, QUrl output, QSizeF renderSize, qint64 frameRate,
                                qint64 compression, CancelToken token);
    // Bits per second: pixels per second times a factor of the compression,
    // at least 1,000,000.
    static qint64 averageBitRate(qint64 frameRate, qint64 compression, double width, double height);
    // A key frame at least every two seconds of frames.
    static qint64 maxKeyFrameInterval(qint64 frameRate);
    // The parts back to back, each turned upright and stretched to the frame.
    // Throws PipelineError::noVideoTrack when no part has video, or the
    // PlatformError of a part that cannot be read.
    static QCoro::Task<MediaComposition> makeComposition(QList<QUrl> parts, QSizeF renderSize, qint64 frameRate);
    // The stretch of one part: the render size over its upright size, per axis
    // (a side below 1 counts as 1).
    static std::pair<double, double> partScale(QSizeF naturalSize, int rotationDegrees, QSizeF renderSize);

    // The preset export's size classes, by the larger side of the frame.
    enum class ExportPreset { Preset1920x1080, Preset1280x720, Preset960x540, MediumQuality };
    static ExportPreset exportPreset(QSizeF renderSize);
    // The fixed quality (x264 CRF) each class is written at.
    static int presetQuality(ExportPreset preset);
    // Writes a composition with the preset of its size class. (The step's
    // natural name is a C++ keyword.)
    static QCoro::Task<> exportComposition(MediaComposition composition, QSizeF renderSize, QUrl output,
                                           CancelToken token);
    // "<domain>#<code> <description> <details>", one line for a failure message.
    static QString errorDetail(const PlatformError &error);

    // QuickTime when the extension, lower-cased, is exactly "mov"; else MPEG-4.
    static MovieFileType outputFileType(const QUrl &output);
};

} // namespace quil
