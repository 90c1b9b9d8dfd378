// The chapter cache: lead-in and lead-out conformed once per size, rate and
// compression, then reused by every composition.

#include "QuilVideoPipelineKit/AVFoundationPipeline.h"

#include "PipelineSteps.h"
#include "PipelineWork.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace quil {

namespace {

// A composition and an ahead-of-time conforming can aim at the same cache
// file at once; one lock per cache file makes the second wait and reuse it.
std::shared_ptr<std::mutex> lockFor(const QString &cachePath)
{
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<std::mutex>> locks;
    const std::lock_guard guard(registryMutex);
    std::weak_ptr<std::mutex> &slot = locks[cachePath];
    std::shared_ptr<std::mutex> lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

qint64 wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::trunc(std::clamp(value, -9.0e18, 9.0e18)));
}

} // namespace

namespace work {

QString conformedChapter(const QString &chapter, qint64 frameRate, qint64 compression, const QString &cacheFolder,
                         QSizeF renderSize, const CancelToken &token)
{
    FileSystem::createFolder(cacheFolder);
    const QFileInfo info(chapter);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 modificationTime = modified.isValid() ? modified.toSecsSinceEpoch() : 0;
    const QString name = PipelineSteps::conformedChapterName(info.completeBaseName(), modificationTime,
                                                                    renderSize, frameRate, compression);
    const QString cachePath = cacheFolder + QLatin1Char('/') + name;
    if (fileExists(cachePath))
        return cachePath;
    const std::shared_ptr<std::mutex> lock = lockFor(cachePath);
    const std::lock_guard guard(*lock);
    if (fileExists(cachePath))
        return cachePath; // conformed meanwhile by the call we waited for
    // Both attempts write aside and rename: a failed conforming leaves nothing under the cache name.
    encodeWithFallback({QUrl::fromLocalFile(chapter)}, cachePath, renderSize, frameRate, compression, token);
    return cachePath;
}

} // namespace work

QString PipelineSteps::conformedChapterName(const QString &stem, qint64 modificationTime, QSizeF renderSize,
                                                   qint64 frameRate, qint64 compression)
{
    return QStringLiteral("conform-%1-%2-%3x%4-%5-c%6.mp4")
        .arg(stem)
        .arg(modificationTime)
        .arg(wholeNumber(renderSize.width()))
        .arg(wholeNumber(renderSize.height()))
        .arg(frameRate)
        .arg(compression);
}

QCoro::Task<QUrl> PipelineSteps::conformedChapter(QUrl chapter, qint64 frameRate, qint64 compression,
                                                         QUrl cacheFolder, QSizeF renderSize, CancelToken token)
{
    auto job = runInBackground([=] {
        return work::conformedChapter(work::localPath(chapter), frameRate, compression, work::localPath(cacheFolder),
                                      renderSize, token);
    });
    const QString path = co_await std::move(job);
    co_return QUrl::fromLocalFile(path);
}

QCoro::Task<QList<QUrl>> AVFoundationPipeline::preconvertChapters(std::optional<QUrl> introURL,
                                                                  std::optional<QUrl> outroURL, QSizeF renderSize,
                                                                  qint64 frameRate, qint64 compression,
                                                                  CancelToken token) const
{
    QList<QUrl> conformed;
    if (!chapterCacheFolder)
        co_return conformed;
    const QUrl cacheFolder = *chapterCacheFolder;
    const QList<std::optional<QUrl>> chapters{introURL, outroURL};
    for (const std::optional<QUrl> &chapter : chapters) {
        if (!chapter || !work::fileExists(work::localPath(*chapter)))
            continue;
        QCoro::Task<QUrl> conforming = PipelineSteps::conformedChapter(*chapter, frameRate, compression, cacheFolder, renderSize, token);
        conformed.append(co_await std::move(conforming));
    }
    co_return conformed;
}

} // namespace quil
