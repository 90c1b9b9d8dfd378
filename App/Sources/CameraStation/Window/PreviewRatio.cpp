/*
 * Derives the picture's ratio in floating point, so 4 by 3 gives 1.333, not integer division's 1.
 */
#include "CameraStation/Window/PreviewRatio.h"

namespace quil {

double previewRatio(const std::optional<CaptureApplied> &applied)
{
    if (!applied || !applied->size || applied->size->height <= 0)
        return kDefaultPreviewRatio;
    return double(applied->size->width) / double(applied->size->height);
}

} // namespace quil
