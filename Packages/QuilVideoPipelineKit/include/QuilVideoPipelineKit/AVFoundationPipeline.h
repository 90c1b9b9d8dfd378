// Here: the built-in composing engine, on FFmpeg.
#pragma once

#include <QList>
#include <QSizeF>
#include <QUrl>

#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/Clock.h>

#include "QuilVideoPipelineKit/RecordingPipeline.h"

#include <functional>
#include <optional>

namespace quil {

// The built-in composing engine: lead-in, take and lead-out composed with
// FFmpeg, without any external program. For each request it either joins a
// freshly encoded take with cached, already conformed chapters, or re-encodes
// all parts in one pass, falling back to a preset export when re-encoding
// fails; then it writes a JPEG thumbnail from the take. A failed thumbnail is
// reported beside a good result. Every file appears under its final name only
// when complete, so a failed composition leaves nothing there.
//
// A small value holding only its cache folder: copy it freely and call it
// from any thread with an event loop; calls share nothing but files. The
// steps it is built from are private to the package (src/PipelineSteps.h).
class AVFoundationPipeline : public RecordingPipeline {
public:
    // Without a cache folder, chapters are never cached and every composition
    // is one re-encode of all parts. Each composition first removes what a
    // killed one left in the output and cache folders (temporaries and feature
    // files), once older than FileSystem::kTemporaryLifetime by `clock`.
    explicit AVFoundationPipeline(std::optional<QUrl> chapterCacheFolder, Clock &clock = Clock::system());

    std::optional<QUrl> chapterCacheFolder;
    // Told how far a composition has come: the share of the movie written so
    // far (0…1, rising; 1 once the movie is written), or of the take's own part
    // when cached chapters are joined to it (should that join fail, the one-pass
    // composition counts again from 0). Called on a worker thread: hand the
    // number on quickly. Optional.
    std::function<void(double fraction)> onProgress;

    QCoro::Task<PipelineResult> process(PipelineRequest request, CancelToken token) const override;

    // Conforms the chapters that exist ahead of time, lead-in first; empty
    // without a cache folder.
    QCoro::Task<QList<QUrl>> preconvertChapters(std::optional<QUrl> introURL, std::optional<QUrl> outroURL,
                                                QSizeF renderSize, qint64 frameRate, qint64 compression,
                                                CancelToken token) const;

private:
    Clock *m_clock; // never null; clocks outlive the engines that read them
};

} // namespace quil
