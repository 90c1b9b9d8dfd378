// Building timelines, re-encoding, the preset export and the passthrough join.

#include "QuilVideoPipelineKit/AVFoundationPipeline.h"

#include "PipelineSteps.h"
#include "PipelineWork.h"

#include "QuilVideoPipelineKit/PipelineError.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/MediaExecutor.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/CompositionWriter.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/MediaJoiner.h>
#include <QuilPlatform/PlatformError.h>

#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quil {

namespace work {

// A URL without the file scheme gives its path component, so one built from a bare path such as
// /tmp/a.mov still names that file.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

void removeQuietly(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

void createParentFolder(const QString &path)
{
    FileSystem::createFolder(QFileInfo(path).absolutePath());
}

// The name lies in the target's own folder, so moveIntoPlace() renames within one folder, and the
// fresh UUID keeps two writers of the same output apart. For /a/b.mp4 it is /a/.b.mp4-UUID.part.
QString temporarySibling(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    // A hidden ".part" name: what FileSystem::removeStaleTemporaries() recognises.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part");
}

void moveIntoPlace(const QString &temporary, const QString &finalPath)
{
    FileSystem::rename(temporary, finalPath, FileSystem::Overwrite::Replace);
}

// Lays the usable parts end to end with a running cursor: parts of 4 s and 6 s start at 0 and 4,
// and the composition lasts 10 s.
MediaComposition makeComposition(const QList<QUrl> &parts, QSizeF renderSize, qint64 frameRate)
{
    MediaComposition composition;
    composition.renderSize = renderSize;
    // Clamped before narrowing to int: 0 becomes 1 and 5000 becomes 1000.
    composition.frameRate = int(std::clamp<qint64>(frameRate, 1, 1000));
    MediaTime cursor = MediaTime::zero();
    for (const QUrl &part : parts) {
        const MediaAsset asset = MediaAsset::open(localPath(part));
        const std::optional<MediaAsset::Track> video = asset.firstTrack(MediaAsset::TrackKind::Video);
        if (!video)
            continue; // a part without pictures adds nothing, its sound neither
        // A part runs from its file's time zero to where its pictures end.
        // Pictures that start after the sound (a camera starting after its
        // microphone) begin that much later, the first one standing until
        // then; counting only their duration from zero would cut that much
        // off the end. The composing script lays a take out alike.
        MediaTime length = video->timeRange.duration();
        // With a start of 0.5 s and a duration of 10 s, the length becomes 10.5 s.
        if (length.isValid() && video->timeRange.start() > MediaTime::zero())
            length = video->timeRange.end();
        if (!length.isValid())
            length = asset.duration();
        // A part still without a positive length is left out and the cursor stays put, so the next
        // part follows without a gap.
        if (!length.isValid() || length <= MediaTime::zero())
            continue;
        MediaComposition::Segment segment;
        segment.path = asset.path();
        segment.videoTrack = video->index;
        segment.start = cursor;
        segment.videoDuration = length;
        segment.rotationDegrees = video->rotationDegrees;
        std::tie(segment.scaleX, segment.scaleY) =
            PipelineSteps::partScale(QSizeF(video->naturalSize), video->rotationDegrees, renderSize);
        if (const std::optional<MediaAsset::Track> audio = asset.firstTrack(MediaAsset::TrackKind::Audio)) {
            MediaTimeRange range = audio->timeRange;
            if (!range.isValid())
                range = MediaTimeRange(MediaTime::zero(), length);
            // Sound is cut to the part's length, so it can't run into the next part. With pictures
            // ending at 10 s, sound from 0.2 s to 12 s keeps 0.2 s to 10 s, its late start
            // included.
            const MediaTimeRange playing = range.intersected(MediaTimeRange(MediaTime::zero(), length));
            if (!playing.isEmpty()) {
                segment.audioTrack = audio->index;
                segment.audioRange = playing;
            }
        }
        composition.segments.append(segment);
        cursor += length;
    }
    // The cursor moves only for an appended segment, so zero means that no part was usable or that
    // the list was empty.
    if (!(cursor > MediaTime::zero()))
        throw PipelineError::noVideoTrack();
    composition.duration = cursor;
    return composition;
}

void encode(const QList<QUrl> &parts, const QString &output, QSizeF renderSize, qint64 frameRate, qint64 compression,
            const CancelToken &token, const Progress &progress)
{
    // The composition is built before the old output is removed, so parts that can't be read leave
    // that file in place. A PlatformError from this step arises outside the try below and reaches
    // the caller unwrapped.
    const MediaComposition composition = makeComposition(parts, renderSize, frameRate);
    removeQuietly(output);
    createParentFolder(output);
    CompositionWriter::VideoSettings video;
    video.size = CompositionWriter::evenSize(renderSize);
    video.averageBitRate =
        PipelineSteps::averageBitRate(frameRate, compression, std::trunc(renderSize.width()),
                                             std::trunc(renderSize.height()));
    video.keyFrameInterval = int(PipelineSteps::maxKeyFrameInterval(frameRate));
    video.progress = progress;
    try {
        writeIntoPlace(output, [&](const QString &temporary) {
            // The type comes from the final name: a temporary one ending in .part would count as
            // MPEG-4 even for a .mov output.
            CompositionWriter::write(composition, temporary, PipelineSteps::outputFileType(QUrl::fromLocalFile(output)),
                                     video, token);
        });
    } catch (const PlatformError &error) {
        throw PipelineError::exportFailed(QStringLiteral("writerEncode: ") + error.description());
    }
}

// Differs from encode() in taking a finished composition and in writing at a constant quality
// instead of an average bit rate.
void exportComposition(const MediaComposition &composition, QSizeF renderSize, const QString &output,
                       const CancelToken &token, const Progress &progress)
{
    removeQuietly(output);
    createParentFolder(output);
    CompositionWriter::VideoSettings video;
    video.size = CompositionWriter::evenSize(renderSize);
    video.constantQuality = PipelineSteps::presetQuality(PipelineSteps::exportPreset(renderSize));
    video.progress = progress;
    try {
        writeIntoPlace(output, [&](const QString &temporary) {
            CompositionWriter::write(composition, temporary, PipelineSteps::outputFileType(QUrl::fromLocalFile(output)),
                                     video, token);
        });
    } catch (const PlatformError &error) {
        throw PipelineError::exportFailed(PipelineSteps::errorDetail(error));
    }
}

void encodeWithFallback(const QList<QUrl> &parts, const QString &output, QSizeF renderSize, qint64 frameRate,
                        qint64 compression, const CancelToken &token, const Progress &progress)
{
    try {
        encode(parts, output, renderSize, frameRate, compression, token, progress);
        return;
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        // Whatever failed, the preset export gets its chance; its own error is the one reported.
    }
    // An encode can fail for another reason while a cancellation is pending; this check stops the
    // second attempt before it starts.
    token.throwIfCancelled();
    // encode() keeps its composition to itself, so the parts are opened again. Parts without video
    // therefore still end in noVideoTrack, thrown here.
    exportComposition(makeComposition(parts, renderSize, frameRate), renderSize, output, token, progress);
}

void passthroughConcat(const QList<QUrl> &parts, const QString &output, const CancelToken &token)
{
    // No sizes or rates matter here: the samples are copied as they are.
    const MediaComposition composition = makeComposition(parts, QSizeF(1, 1), 1);
    removeQuietly(output);
    createParentFolder(output);
    try {
        writeIntoPlace(output, [&](const QString &temporary) {
            MediaJoiner::join(composition, temporary, PipelineSteps::outputFileType(QUrl::fromLocalFile(output)),
                              token);
        });
    } catch (const PlatformError &error) {
        throw PipelineError::exportFailed(QStringLiteral("passthrough: %1#%2 %3")
                                              .arg(error.domain())
                                              .arg(error.code())
                                              .arg(error.description()));
    }
}

} // namespace work

qint64 PipelineSteps::averageBitRate(qint64 frameRate, qint64 compression, double width, double height)
{
    double factor = 0.035;
    // Lower compression values get more bits per pixel, and each bound belongs to the richer
    // class: 20 gives 0.14, 21 gives 0.085. A 1920x1080 frame at 30 frames per second and
    // compression 23 has 62,208,000 pixels per second and gets about 5.29 million bits per second.
    if (compression <= 20)
        factor = 0.14;
    else if (compression <= 24)
        factor = 0.085;
    else if (compression <= 28)
        factor = 0.05;
    const double frames = frameRate >= 2 ? double(frameRate) : 1.0;
    const double bits = std::trunc(width * height * frames * factor);
    constexpr double kFloor = 1'000'000;
    // The negated test also sends NaN to the floor. A 640x360 frame at 15 frames per second and
    // compression 30 would get about 121,000 bits per second, so the floor applies.
    if (!(bits > kFloor))
        return qint64(kFloor);
    // Values near the top of qint64 are capped first, since converting a double beyond its range
    // is undefined.
    return bits >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(bits);
}

qint64 PipelineSteps::maxKeyFrameInterval(qint64 frameRate)
{
    // A rate of 30 gives 60 frames; zero and negative rates count as 1 and give 2.
    return 2 * std::max<qint64>(frameRate, 1);
}

std::pair<double, double> PipelineSteps::partScale(QSizeF naturalSize, int rotationDegrees, QSizeF renderSize)
{
    // Adding 180 before the second remainder makes negative angles positive: -90 and 270 both end
    // at 90 and count as quarter turns, while 180 ends at 0.
    const bool quarterTurn = ((rotationDegrees % 180) + 180) % 180 == 90;
    const QSizeF upright = quarterTurn ? naturalSize.transposed() : naturalSize;
    const double width = std::max(std::abs(upright.width()), 1.0);
    const double height = std::max(std::abs(upright.height()), 1.0);
    // The axes scale independently, so a part of another shape is distorted to fill the frame
    // rather than given bars. Into 1920x1080, a 1280x720 part gets 1.5 on both axes, a 640x480
    // part 3 and 2.25.
    return {renderSize.width() / width, renderSize.height() / height};
}

PipelineSteps::ExportPreset PipelineSteps::exportPreset(QSizeF renderSize)
{
    // The larger side decides, so 1080x1920 and 1920x1080 share a class. The bounds lie a little
    // under the nominal sizes, so a frame 1904 wide still counts as 1920x1080.
    const double larger = renderSize.width() <= renderSize.height() ? renderSize.height() : renderSize.width();
    if (larger >= 1900)
        return ExportPreset::Preset1920x1080;
    if (larger >= 1200)
        return ExportPreset::Preset1280x720;
    if (larger >= 600)
        return ExportPreset::Preset960x540;
    return ExportPreset::MediumQuality;
}

int PipelineSteps::presetQuality(ExportPreset preset)
{
    // A fixed quality per size class, a step lower (better) for each larger
    // class, whose pictures show more detail; the medium class is x264's default.
    switch (preset) {
    case ExportPreset::Preset1920x1080:
        return 20;
    case ExportPreset::Preset1280x720:
        return 21;
    case ExportPreset::Preset960x540:
        return 22;
    case ExportPreset::MediumQuality:
        return 23;
    }
    // Reached only by a value outside the enumerators, which gets the medium quality.
    return 23;
}

QString PipelineSteps::errorDetail(const PlatformError &error)
{
    // Our platform errors carry no further details; the braces keep the form fixed.
    return QStringLiteral("%1#%2 %3 {}").arg(error.domain()).arg(error.code()).arg(error.description());
}

MovieFileType PipelineSteps::outputFileType(const QUrl &output)
{
    return QFileInfo(work::localPath(output)).suffix().toLower() == QLatin1String("mov") ? MovieFileType::QuickTime
                                                                                          : MovieFileType::MPEG4;
}

QCoro::Task<MediaComposition> PipelineSteps::makeComposition(QList<QUrl> parts, QSizeF renderSize,
                                                                    qint64 frameRate)
{
    // The job owns copies of its arguments, so it doesn't depend on the coroutine's frame while it
    // runs elsewhere.
    auto job = runInBackground([parts, renderSize, frameRate] {
        return work::makeComposition(parts, renderSize, frameRate);
    });
    co_return co_await std::move(job);
}

QCoro::Task<> PipelineSteps::encode(QList<QUrl> parts, QUrl output, QSizeF renderSize, qint64 frameRate,
                                           qint64 compression, CancelToken token)
{
    auto job = runMediaWork([parts, output, renderSize, frameRate, compression, token] {
        work::encode(parts, work::localPath(output), renderSize, frameRate, compression, token);
    });
    co_await std::move(job);
}

QCoro::Task<> PipelineSteps::exportComposition(MediaComposition composition, QSizeF renderSize, QUrl output,
                                                      CancelToken token)
{
    auto job = runMediaWork([composition, renderSize, output, token] {
        work::exportComposition(composition, renderSize, work::localPath(output), token);
    });
    co_await std::move(job);
}

QCoro::Task<> PipelineSteps::passthroughConcat(QList<QUrl> parts, QUrl output, CancelToken token)
{
    // The whole join, from opening the parts to writing the output, runs inside this one job.
    auto job = runMediaWork([parts, output, token] { work::passthroughConcat(parts, work::localPath(output), token); });
    co_await std::move(job);
}

} // namespace quil
