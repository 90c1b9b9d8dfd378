#include "CameraStation/Window/PreviewAspect.h"

namespace quil {

double previewAspect(const std::optional<CaptureApplied> &applied)
{
    if (!applied || !applied->size || applied->size->height <= 0)
        return kDefaultPreviewAspect;
    return double(applied->size->width) / double(applied->size->height);
}

} // namespace quil
