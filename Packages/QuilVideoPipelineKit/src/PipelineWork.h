#pragma once

// The engine's blocking steps, run on the thread pool by the awaitable
// operations of AVFoundationPipeline. Private to QuilVideoPipelineKit.

#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/MediaComposition.h>

#include "QuilVideoPipelineKit/PipelineRequest.h"

#include <QFile>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>

namespace quil::work {

QString localPath(const QUrl &url);
bool fileExists(const QString &path);
void removeQuietly(const QString &path);
// FileSystem::createFolder for the folder `path` lies in. Throws PlatformError.
void createParentFolder(const QString &path);

// A hidden, unique name beside `finalPath`, for a file written before it is complete.
QString temporarySibling(const QString &finalPath);

// Replaces whatever is at `finalPath`. Throws PlatformError.
void moveIntoPlace(const QString &temporary, const QString &finalPath);

// Runs write(temporaryPath), then renames the file into place; on any throw
// the temporary file is removed, so `finalPath` only ever holds a whole file.
template<typename Write>
void writeIntoPlace(const QString &finalPath, Write write)
{
    const QString temporary = temporarySibling(finalPath);
    try {
        write(temporary);
        moveIntoPlace(temporary, finalPath);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}
MediaComposition makeComposition(const QList<QUrl> &parts, QSizeF renderSize, qint64 frameRate);
// The share of a composition written so far (0…1), on the writing thread.
using Progress = std::function<void(double fraction)>;
void encode(const QList<QUrl> &parts, const QString &output, QSizeF renderSize, qint64 frameRate, qint64 compression,
            const CancelToken &token, const Progress &progress = {});
void exportComposition(const MediaComposition &composition, QSizeF renderSize, const QString &output,
                       const CancelToken &token, const Progress &progress = {});
// Re-encodes; when that fails for any reason, exports the same parts with a preset.
void encodeWithFallback(const QList<QUrl> &parts, const QString &output, QSizeF renderSize, qint64 frameRate,
                        qint64 compression, const CancelToken &token, const Progress &progress = {});
void passthroughConcat(const QList<QUrl> &parts, const QString &output, const CancelToken &token);

QString conformedChapter(const QString &chapter, qint64 frameRate, qint64 compression, const QString &cacheFolder,
                         QSizeF renderSize, const CancelToken &token);

} // namespace quil::work
