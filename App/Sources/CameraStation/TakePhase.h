#pragma once

namespace quil {

// Where the Camera Station's take flow stands. The flow decides by it, never
// by what the status line happens to say: an operator's message or a scanned
// ID may replace the countdown's text while the countdown still runs.
enum class TakePhase {
    idle,         // no take and no countdown
    countingDown, // the start delay runs; a stop or cancel ends it without a take
    recording,    // the capture engine records the take
};

} // namespace quil
