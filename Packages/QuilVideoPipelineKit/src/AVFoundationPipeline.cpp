/*
 * Composes a take and its optional chapters into one movie with a thumbnail. The process coroutine
 * drives the order: swap the take for a repaired copy if that helps, sweep old leftovers, open the
 * take, list the parts in playing order, then try the cached-chapter join and, if that fails or
 * does not apply, encode all parts in one pass. Blocking work sits in plain functions that the
 * coroutines hand to worker threads with their values copied in. From the repair on,
 * request.inputURL names the file really read, and later steps depend on that.
 */
#include "QuilVideoPipelineKit/AVFoundationPipeline.h"

#include "PipelineSteps.h"
#include "PipelineWork.h"

#include "QuilVideoPipelineKit/PipelineError.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/MediaExecutor.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/ImageGenerator.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/PlatformError.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

constexpr int kThumbnailTimescale = 600;
constexpr int kThumbnailQuality = 85;

// The length is passed explicitly and both brands are four bytes, so one can replace the other in
// place without moving any later data in the file.
const QByteArray kQuickTimeBrand("qt  ", 4);
const QByteArray kIsoBrand("isom", 4);

// Opens the file afresh, so it sees a brand patched just before. A file that cannot be opened
// counts as having no audio.
bool hasAudio(const QString &path)
{
    try {
        return MediaAsset::open(path).firstTrack(MediaAsset::TrackKind::Audio).has_value();
    } catch (const PlatformError &) {
        return false;
    }
}

// Shared by composeWithChaptersNow, which names its file with it, and the sweep in process, which
// finds leftovers by it. Both must keep using the same prefix.
constexpr char kFeaturePrefix[] = "feature-";

// Removes the repaired copy when the call ends, however it ends.
class TemporaryCopy {
public:
    explicit TemporaryCopy(std::optional<QUrl> url) : m_url(std::move(url)) {}
    // Not copyable, since a second owner would delete the file while the first still needs it.
    TemporaryCopy(const TemporaryCopy &) = delete;
    TemporaryCopy &operator=(const TemporaryCopy &) = delete;
    ~TemporaryCopy()
    {
        if (m_url)
            work::removeQuietly(work::localPath(*m_url));
    }

private:
    std::optional<QUrl> m_url;
};

// Tries a repair only for a take whose major brand is QuickTime and in which no audio track is
// found. The work is done on a copy, so the original take is never altered, and every failed step
// returns the original input.
PipelineSteps::CompatibleInput repairedInput(const QUrl &input)
{
    const PipelineSteps::CompatibleInput unchanged{input, std::nullopt};
    if (PipelineSteps::majorBrand(input) != QString::fromLatin1(kQuickTimeBrand))
        return unchanged;
    const QString path = work::localPath(input);
    try {
        if (MediaAsset::open(path).firstTrack(MediaAsset::TrackKind::Audio))
            return unchanged;
    } catch (const PlatformError &) {
        // An unreadable take is passed on as it is; process opens it again and its error surfaces
        // there.
        return unchanged;
    }
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("mp4") : info.suffix();
    // For example, take.mov becomes a hidden .take-UUID.mov. The fresh UUID keeps simultaneous
    // calls on the same take apart.
    const QString name = QLatin1Char('.') + info.completeBaseName() + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + suffix;
    QString copy = info.absolutePath() + QLatin1Char('/') + name;
    if (!QFile::copy(path, copy)) {
        // The take's own folder may not be writable or may be full, so the temporary folder is the
        // second choice.
        copy = QDir::tempPath() + QLatin1Char('/') + name;
        if (!QFile::copy(path, copy))
            return unchanged;
    }
    {
        // The inner scope closes this handle before patchMajorBrand opens the same file.
        QFile file(copy);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    }
    const QUrl copyURL = QUrl::fromLocalFile(copy);
    // The order matters: the audio check must read the patched file. A copy that still shows no
    // audio gains nothing over the original and is dropped.
    if (!PipelineSteps::patchMajorBrand(copyURL) || !hasAudio(copy)) {
        work::removeQuietly(copy);
        return unchanged;
    }
    // The same URL is given twice: as the file to read and as the file TemporaryCopy must delete.
    return {copyURL, copyURL};
}

QString writeThumbnailNow(const QString &take, const PipelineRequest &request, const CancelToken &token)
{
    const MediaAsset asset = MediaAsset::open(take);
    const MediaTime at = PipelineSteps::thumbnailTime(asset.duration(), request.thumbnailTimestamp);
    ImageGenerator generator(take, ImageGenerator::Orientation::Upright);
    // 300/600, so the frame may lie up to half a second either side of the requested time.
    const MediaTime tolerance(kThumbnailTimescale / 2, kThumbnailTimescale);
    generator.setRequestedTimeTolerance(tolerance, tolerance);
    const QString path = work::localPath(request.outputURL) + QStringLiteral(".jpg");
    // Clears a thumbnail from an earlier composition, so a failure here cannot leave an old
    // picture beside the new movie.
    work::removeQuietly(path);
    switch (generator.writeJpeg(at, path, kThumbnailQuality, token)) {
    case ImageGenerator::JpegResult::Written:
        return path;
    case ImageGenerator::JpegResult::CannotCreateDestination:
        throw PipelineError::exportFailed(QStringLiteral("cannot create thumbnail destination"));
    case ImageGenerator::JpegResult::WriteFailed:
        break;
    }
    throw PipelineError::exportFailed(QStringLiteral("thumbnail write failed"));
}

void composeWithChaptersNow(const PipelineRequest &request, const QList<QUrl> &parts, const QString &cacheFolder,
                            QSizeF renderSize, const CancelToken &token, const work::Progress &progress)
{
    FileSystem::createFolder(cacheFolder);
    // Unique per call: two compositions with the same output name must not share it.
    const QString feature = cacheFolder + QLatin1Char('/') + QLatin1String(kFeaturePrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
        + QFileInfo(work::localPath(request.outputURL)).fileName();
    try {
        QList<QUrl> files;
        for (const QUrl &part : parts) {
            // The take is told from the chapters by its URL, so parts must hold exactly
            // request.inputURL, including when that is the repaired copy.
            if (part == request.inputURL) {
                work::encodeWithFallback({part}, feature, renderSize, request.frameRate, request.compression, token,
                                         progress);
                files.append(QUrl::fromLocalFile(feature));
            } else {
                files.append(QUrl::fromLocalFile(work::conformedChapter(work::localPath(part), request.frameRate,
                                                                        request.compression, cacheFolder, renderSize,
                                                                        token)));
            }
        }
        // The files are joined in list order, which is the playing order of parts.
        work::passthroughConcat(files, work::localPath(request.outputURL), token);
    } catch (...) {
        work::removeQuietly(feature);
        throw;
    }
    work::removeQuietly(feature);
}

} // namespace

AVFoundationPipeline::AVFoundationPipeline(std::optional<QUrl> chapterCacheFolder, Clock &clock)
    : chapterCacheFolder(std::move(chapterCacheFolder)), m_clock(&clock)
{
}

QCoro::Task<PipelineResult> AVFoundationPipeline::process(PipelineRequest request, CancelToken token) const
{
    if (!work::fileExists(work::localPath(request.inputURL)))
        throw PipelineError::inputNotFound(request.inputURL);
    // Read before the first await: the engine value may be gone once we resume.
    const std::optional<QUrl> cacheFolder = chapterCacheFolder;
    Clock *const clock = m_clock;
    const std::function<void(double)> progress = onProgress;

    QCoro::Task<PipelineSteps::CompatibleInput> repairing = PipelineSteps::compatibleInput(request.inputURL);
    const PipelineSteps::CompatibleInput compatible = co_await std::move(repairing);
    // Lives until the coroutine ends, because the encode and the thumbnail both still read the
    // copy.
    const TemporaryCopy temporaryCopy(compatible.temporaryCopy);
    request.inputURL = compatible.usableInput;
    const QString takePath = work::localPath(request.inputURL);

    // What a composition killed part-way left: its temporaries beside the
    // output and in the cache, and its feature file.
    const QString outputFolder = QFileInfo(work::localPath(request.outputURL)).absolutePath();
    const std::optional<QString> cachePath = cacheFolder ? std::optional(work::localPath(*cacheFolder)) : std::nullopt;
    auto sweeping = runInBackground([outputFolder, cachePath, clock] {
        FileSystem::removeStaleTemporaries(outputFolder, FileSystem::isTemporaryName, *clock);
        if (cachePath) {
            FileSystem::removeStaleTemporaries(
                *cachePath,
                [](const QString &name) {
                    return FileSystem::isTemporaryName(name) || name.startsWith(QLatin1String(kFeaturePrefix));
                },
                *clock);
        }
    });
    co_await std::move(sweeping);

    auto job = runInBackground([takePath] { return MediaAsset::open(takePath); });

    const MediaAsset take = co_await std::move(job);
    const std::optional<MediaAsset::Track> video = take.firstTrack(MediaAsset::TrackKind::Video);
    if (!video)
        throw PipelineError::noVideoTrack();
    const QSizeF renderSize = request.outputSize.value_or(QSizeF(video->naturalSize));

    QList<QUrl> parts;
    // A chapter whose file is missing is skipped without an error, and the movie is made from the
    // remaining parts.
    if (request.introURL && work::fileExists(work::localPath(*request.introURL)))
        parts.append(*request.introURL);
    parts.append(request.inputURL);
    if (request.outroURL && work::fileExists(work::localPath(*request.outroURL)))
        parts.append(*request.outroURL);

    const QString output = work::localPath(request.outputURL);
    bool composed = false;
    // A take alone has nothing to join, so it goes straight to the one-pass encode even with a
    // cache folder.
    if (cacheFolder && parts.size() >= 2) {
        try {
            QCoro::Task<> chapters =
                PipelineSteps::composeWithChapters(request, parts, *cacheFolder, renderSize, token, progress);
            co_await std::move(chapters);
            composed = true;
        } catch (const CancellationError &) {
            throw;
        } catch (const std::exception &) {
            // The chapter path is a shortcut; the one-pass re-encode below still makes the movie.
        }
    }
    if (!composed) {
        auto job = runMediaWork([parts, output, renderSize, request, token, progress] {
            work::encodeWithFallback(parts, output, renderSize, request.frameRate, request.compression, token,
                                     progress);
        });
        co_await std::move(job);
    }
    if (!work::fileExists(output))
        throw PipelineError::outputMissing(request.outputURL);

    // Holds the failure past its handler, since co_await is not allowed inside a catch block and
    // the trimming below must still run.
    std::exception_ptr thumbnailFailure;
    std::optional<QUrl> thumbnail;
    try {
        // Inside the try, so a cancellation that arrives once the movie is written also reaches
        // the cleanup below.
        token.throwIfCancelled();
        QCoro::Task<QUrl> writing = PipelineSteps::writeThumbnail(request.inputURL, request, token);
        thumbnail = co_await std::move(writing);
    } catch (const CancellationError &) {
        // The movie is already in place, but a cancelled call reports none: leave none behind.
        work::removeQuietly(output);
        work::removeQuietly(output + QStringLiteral(".jpg"));
        throw;
    } catch (...) {
        thumbnailFailure = std::current_exception();
    }
    // A composition frees hundreds of megabytes of frames; without this the
    // allocator keeps them, and an idle station grows with every take.
    auto trimming = runInBackground([] { ::malloc_trim(0); });
    co_await std::move(trimming);
    if (thumbnailFailure)
        co_return PipelineResult(request.outputURL, std::nullopt, PipelineError::describe(thumbnailFailure));
    co_return PipelineResult(request.outputURL, thumbnail, std::nullopt);
}

QCoro::Task<PipelineSteps::CompatibleInput> PipelineSteps::compatibleInput(QUrl input)
{
    // May copy the whole take: long work, on the media pool.
    auto job = runMediaWork([input] {
        // The repair is optional: if it throws, the composition goes on with the original take.
        try {
            return repairedInput(input);
        } catch (const std::exception &) {
            return CompatibleInput{input, std::nullopt};
        }
    });
    co_return co_await std::move(job);
}

// Reads the first 12 bytes: a four-byte size, the type "ftyp", then the brand. A shorter file or
// another first box gives no brand, which repairedInput treats as nothing to repair.
std::optional<QString> PipelineSteps::majorBrand(const QUrl &file)
{
    QFile handle(work::localPath(file));
    if (!handle.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = handle.read(12);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return std::nullopt;
    return QString::fromUtf8(head.mid(8, 4));
}

// Rewrites QuickTime brands in the leading ftyp box in place and returns true only if something
// changed and was written. After a failed write the file may be half patched, so call it on a
// disposable copy, as repairedInput does.
bool PipelineSteps::patchMajorBrand(const QUrl &file)
{
    QFile handle(work::localPath(file));
    if (!handle.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = handle.read(8);
    if (header.size() != 8 || header.mid(4, 4) != "ftyp")
        return false;
    // The size is big-endian: 00 00 00 14 gives 20. The cast to quint8 comes first so that a byte
    // above 0x7F is not sign-extended.
    const quint32 boxSize = (quint32(quint8(header[0])) << 24) | (quint32(quint8(header[1])) << 16)
        | (quint32(quint8(header[2])) << 8) | quint32(quint8(header[3]));
    // 16 bytes are the least that hold the header, major brand and minor version. The lower limit
    // also turns away the special sizes 0 and 1, and the upper one bounds the read below.
    if (boxSize < 16 || boxSize > 256 || boxSize % 4 != 0)
        return false;
    const qint64 restSize = qint64(boxSize) - 8;
    const QByteArray rest = handle.read(restSize);
    if (rest.size() != restSize)
        return false;
    QByteArray patched = rest;
    // With a box of 20 bytes, rest has 12: slot 0 is the major brand, slot 4 the minor version and
    // slot 8 a compatible brand.
    for (qsizetype slot = 0; slot + 4 <= patched.size(); slot += 4) {
        if (slot == 4)
            continue; // the minor version is a number, not a brand
        if (patched.mid(slot, 4) == kQuickTimeBrand)
            patched.replace(slot, 4, kIsoBrand);
    }
    if (patched == rest)
        return false;
    // Goes back to just after the size and type, since the reads above left the position at the
    // end of the box.
    if (!handle.seek(8) || handle.write(patched) != patched.size() || !handle.flush())
        return false;
    return true;
}

// Defaults to the middle of the take and keeps the time between 0 and 0.05 s before the end. For a
// 10 s take, no request gives 5 s, a request for 12 gives 9.95 s and one for -3 gives 0. A take
// shorter than 0.05 s, or one without a valid duration, gives 0.
MediaTime PipelineSteps::thumbnailTime(MediaTime takeDuration, std::optional<double> requested)
{
    const double length = takeDuration.isValid() ? takeDuration.seconds() : 0;
    double wanted = requested.value_or(length * 0.5);
    // NaN or infinity would not survive the comparisons below as a sensible time, so either
    // becomes the start of the take.
    if (!std::isfinite(wanted))
        wanted = 0;
    const double seconds = std::min(std::max(length - 0.05, 0.0), std::max(wanted, 0.0));
    return MediaTime::fromSeconds(seconds, kThumbnailTimescale);
}

QCoro::Task<QUrl> PipelineSteps::writeThumbnail(QUrl take, PipelineRequest request, CancelToken token)
{
    auto job = runInBackground([take, request, token] {
        return writeThumbnailNow(work::localPath(take), request, token);
    });
    const QString path = co_await std::move(job);
    co_return QUrl::fromLocalFile(path);
}

// Takes everything by value, so the worker's job does not depend on the caller's variables. Errors
// from the job come out of the await, where process decides between cancelling and falling back.
QCoro::Task<> PipelineSteps::composeWithChapters(PipelineRequest request, QList<QUrl> parts, QUrl cacheFolder,
                                                        QSizeF renderSize, CancelToken token,
                                                        std::function<void(double)> progress)
{
    auto job = runMediaWork([request, parts, cacheFolder, renderSize, token, progress] {
        composeWithChaptersNow(request, parts, work::localPath(cacheFolder), renderSize, token, progress);
    });
    co_await std::move(job);
}

} // namespace quil
