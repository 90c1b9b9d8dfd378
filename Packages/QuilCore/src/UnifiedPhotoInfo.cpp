#include "QuilCore/UnifiedPhotoInfo.h"

namespace quil {

bool operator==(const UnifiedPhotoInfo &, const UnifiedPhotoInfo &) = default;

} // namespace quil
