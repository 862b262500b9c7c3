#pragma once
// Per-entity picking switches. Entities without Pickable are picked with the defaults.
#include "engine/math/vec.hpp"

namespace engine::picking {

struct Pickable {
    // Hits below this one (further back, or of lower-priority backends) are not considered.
    bool should_block_lower = true;
    // The entity itself receives hover and press events.
    bool is_hoverable = true;

    static const Pickable IGNORE; // neither blocks nor receives: as if it were not there
    bool operator==(const Pickable&) const = default;
};
inline constexpr Pickable Pickable::IGNORE{false, false};

// On a sprite: where it is hit, a rectangle of this size in world units centred on its global
// translation, in place of its drawn rectangle. A sprite whose drawing grows, shrinks or turns
// keeps taking the pointer over the same ground.
struct PickingArea {
    math::Vec2 size;
    bool operator==(const PickingArea&) const = default;
};

} // namespace engine::picking
