#pragma once

namespace quil {

// How a DisclosureGroup draws its header: the whole row is the click target,
// and the chevron stands before or after the title.
struct TappableDisclosureGroupStyle {
    enum class ChevronPlacement { Leading, Trailing };
    ChevronPlacement placement = ChevronPlacement::Leading;
};

} // namespace quil
