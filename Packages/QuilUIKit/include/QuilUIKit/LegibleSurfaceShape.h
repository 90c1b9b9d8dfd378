#pragma once

namespace quil {

// The shape of a legible surface: a card with rounded corners, or a capsule.
struct LegibleSurfaceShape {
    enum class Kind { Card, Capsule };
    Kind kind = Kind::Card;
    double cornerRadius = 0; // cards only

    static LegibleSurfaceShape card(double cornerRadius) { return {Kind::Card, cornerRadius}; }
    static LegibleSurfaceShape capsule() { return {Kind::Capsule, 0}; }
    friend bool operator==(const LegibleSurfaceShape &, const LegibleSurfaceShape &) = default;
};

} // namespace quil
