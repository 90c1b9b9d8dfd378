#pragma once

#include <QStringList>
#include <QUrl>

#include <QuilPlatform/Clock.h>

#include <chrono>

#include "QuilVideoPipelineKit/RecordingPipeline.h"

namespace quil {

// The engine that leaves all media work to the external composing script: it
// runs `/bin/bash <script> <options>` with an argument list (never a shell
// line), puts the trusted folders of extraPATH before the search path, keeps
// the end of the script's error output, and judges the run by the exit status
// and the output file. A plain value: copy it freely; a call keeps its own
// copy of the configuration.
class ScriptPipeline final : public RecordingPipeline {
public:
    // Long enough for any take the station records; a script that runs longer
    // is taken to hang, and is ended so the job queue moves on.
    static constexpr std::chrono::minutes kDefaultTimeout{60};

    ScriptPipeline(QUrl scriptURL, QStringList extraPATH);

    QUrl scriptURL;
    // Folders put before the search path, in order. Only absolute folders owned
    // by root and writable by nobody else are used: a folder another user can
    // write to could hand the script a false ffmpeg.
    QStringList extraPATH;

    // After `timeout` on `clock` the script and everything it started are ended
    // and the call fails with scriptFailed.
    void setTimeout(std::chrono::nanoseconds timeout, Clock &clock = Clock::system());
    std::chrono::nanoseconds timeout() const { return m_timeout; }

    // The script's options for `request`, without the script's path. Numbers
    // are written the same in every locale.
    static QStringList arguments(const PipelineRequest &request);

    // Throws PipelineError (inputNotFound, scriptNotFound, scriptFailed,
    // outputMissing), PlatformError when bash cannot be started, or
    // CancellationError. Never sets thumbnailError.
    QCoro::Task<PipelineResult> process(PipelineRequest request, CancelToken token) const override;

private:
    std::chrono::nanoseconds m_timeout = kDefaultTimeout;
    Clock *m_clock = &Clock::system();
};

} // namespace quil
