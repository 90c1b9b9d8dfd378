#pragma once

namespace quil {

// The look of a photo grid cell: the picture on a grey rounded tile, on a
// white mat, or in a white instant-photo frame with a deep bottom margin.
enum class PhotoGridCellStyle { Plain, Matted, Polaroid };

} // namespace quil
