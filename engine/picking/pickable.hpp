#pragma once
// Per-entity picking switches. Entities without Pickable are picked with the defaults.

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

} // namespace engine::picking
