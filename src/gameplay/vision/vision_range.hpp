#pragma once
// What an actor sees: its vision radius and the tiles currently in its field of view.
#include "engine/reflect/declare.hpp"
#include "src/world/interaction/navigation.hpp"

#include <cstdint>
#include <tuple>

namespace duskmere::gameplay::vision {

// Replaced whole by the refresh systems whenever what the actor sees changes.
struct FieldOfView {
    world::interaction::navigation::TileSet visible_tiles;
    bool operator==(const FieldOfView&) const = default;
};
DUSKMERE_REFLECT_DECLARE(FieldOfView)

// The vision radius in tiles; a negative radius sees as far as its absolute value.
struct VisionRange {
    std::int32_t value = 0;
    using required = std::tuple<FieldOfView>;
    bool operator==(const VisionRange&) const = default;
};
DUSKMERE_REFLECT_DECLARE(VisionRange)

} // namespace duskmere::gameplay::vision
