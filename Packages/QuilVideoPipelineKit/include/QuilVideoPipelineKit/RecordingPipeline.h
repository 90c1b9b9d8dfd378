#pragma once

#include <QCoro/QCoroTask>

#include <QuilPlatform/CancelToken.h>

#include "QuilVideoPipelineKit/PipelineRequest.h"
#include "QuilVideoPipelineKit/PipelineResult.h"

namespace quil {

// A composing engine: one operation and nothing else. Engines are small values
// holding only their configuration; a caller may copy one, run it from any
// task, and let it go while a call still runs. No engine keeps state from one
// call to the next, logs or reads settings.
class RecordingPipeline {
public:
    virtual ~RecordingPipeline() = default;

    // Composes `request`. First checks that the input exists (else throws
    // PipelineError::inputNotFound). On return the output exists at the
    // request's output path and thumbnailURL names the thumbnail beside it when
    // there is one. Throws a PipelineError, a platform error unchanged, or
    // CancellationError once `token` is cancelled. Resumes on the calling
    // thread, which needs an event loop.
    virtual QCoro::Task<PipelineResult> process(PipelineRequest request, CancelToken token) const = 0;
};

} // namespace quil
