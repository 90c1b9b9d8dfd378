#pragma once

namespace quil {

// The upload station's mark on a half of a movie pair that waited too long:
// Incomplete, or CantMakeThumbnail when making the movie's thumbnail failed.
enum class RQ7HalfPairFlag { Incomplete, CantMakeThumbnail };

} // namespace quil
