#pragma once

#include <QString>

namespace quil {

// The few colours the upload sections speak in.
enum class RQ7Tint { Secondary, Green, Red, Orange, Yellow };

// A style-sheet colour: the palette's secondary text, or a fixed colour.
QString styleColour(RQ7Tint tint);

} // namespace quil
