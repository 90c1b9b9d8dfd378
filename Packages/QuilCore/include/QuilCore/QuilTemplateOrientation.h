#pragma once

namespace quil {

// The page orientation a template's file name claims.
enum class QuilTemplateOrientation { Landscape = 0, Portrait = 1, Neutral = 2 };

} // namespace quil
