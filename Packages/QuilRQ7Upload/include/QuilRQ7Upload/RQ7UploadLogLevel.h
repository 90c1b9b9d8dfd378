#pragma once

namespace quil {

// The level of a line the upload station hands to its host's log: Error for
// failures, Info for everything else.
enum class RQ7UploadLogLevel { Info, Error };

} // namespace quil
