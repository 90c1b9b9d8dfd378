// The chapter cache: lead-in and lead-out conformed once per size, rate and
// compression, then reused by every composition.

#include "QuilVideoPipelineKit/AVFoundationPipeline.h"

#include "PipelineSteps.h"
#include "PipelineWork.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/MediaExecutor.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace quil {

namespace {

// A composition and an ahead-of-time conforming can aim at the same cache
// file at once: the first claims it and encodes, the second waits for that
// claim to end and reuses the file (or, if it failed, tries itself). No lock
// is held while encoding; only the claim marks the work in progress.
class ConformClaims {
public:
    // Blocks until no one else conforms `cachePath`, then claims it; returns
    // false when the file was made meanwhile. Throws CancellationError.
    bool claim(const QString &cachePath, const CancelToken &token)
    {
        const CancelToken::Registration wake = token.onCancel([this] {
            const std::lock_guard guard(m_mutex);
            m_released.notify_all();
        });
        std::unique_lock lock(m_mutex);
        bool waited = false;
        while (m_claimed.contains(cachePath)) {
            waited = true;
            m_released.wait(lock, [&] { return !m_claimed.contains(cachePath) || token.isCancelled(); });
            token.throwIfCancelled();
        }
        if (waited && work::fileExists(cachePath))
            return false; // conformed meanwhile by the call we waited for
        m_claimed.insert(cachePath);
        return true;
    }

    void release(const QString &cachePath)
    {
        const std::lock_guard guard(m_mutex);
        m_claimed.erase(cachePath);
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::set<QString> m_claimed;
};

ConformClaims &conformClaims()
{
    static ConformClaims claims;
    return claims;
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
    ConformClaims &claims = conformClaims();
    if (!claims.claim(cachePath, token))
        return cachePath;
    try {
        // Both attempts write aside and rename: a failed conforming leaves nothing under the cache name.
        encodeWithFallback({QUrl::fromLocalFile(chapter)}, cachePath, renderSize, frameRate, compression, token);
    } catch (...) {
        claims.release(cachePath);
        throw;
    }
    claims.release(cachePath);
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
    auto job = runMediaWork([=] {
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
