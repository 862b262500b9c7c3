#pragma once
// The records of a combat move: reached tiles, the tiles a mover may end on, the request for a set
// of movement markers, the set and its markers, and the pick of a marker.
#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "src/world/interaction/navigation.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace duskmere::gameplay::selectors::movement {

using engine::math::IVec2;

// One tile of a reach search: steps from the start, and the tile before it (none for the start).
struct ReachNode {
    std::uint32_t path_cost = 0;
    std::optional<IVec2> prev;
    bool operator==(const ReachNode&) const = default;
};
DUSKMERE_REFLECT_DECLARE(ReachNode)

// A tile the mover may end its move on, with what the walk there costs.
struct MovementCandidate {
    IVec2 destination;
    std::uint32_t path_cost = 0;
    std::uint32_t ap_cost = 0;
    bool operator==(const MovementCandidate&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementCandidate)

// Asks for the movement markers of `entity`; `range` travels along, the extent comes from speed and
// action points.
struct SpawnMoveSelector {
    engine::ecs::Entity entity;
    std::int32_t range = 0;
    bool operator==(const SpawnMoveSelector&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SpawnMoveSelector)

using ReachableNodes = std::unordered_map<IVec2, ReachNode, world::interaction::navigation::TileHash>;

// The parent of one mover's markers: where the mover stood, the ranked candidates (one per marker)
// and the reach result the path to a picked marker is rebuilt from.
struct MovementSelectorSet {
    IVec2 centre;
    std::vector<MovementCandidate> candidates;
    ReachableNodes reachable;
    bool operator==(const MovementSelectorSet&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementSelectorSet)

// One clickable marker.
struct MovementSelector {
    IVec2 tile;
    bool operator==(const MovementSelector&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MovementSelector)

// A movement marker was picked, by its tile alone; the path form below is what the combat turn reads.
struct MoveSelectorSelected {
    engine::ecs::Entity source;
    engine::ecs::Entity selector;
    IVec2 location;
    bool operator==(const MoveSelectorSelected&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MoveSelectorSelected)

// A picked marker: the walk from the first step after the mover's tile to the marker's tile.
struct MoveSelectorPathSelected {
    engine::ecs::Entity source;
    engine::ecs::Entity selector;
    std::vector<IVec2> path;
    std::size_t cost = 0;
    bool operator==(const MoveSelectorPathSelected&) const = default;
};
DUSKMERE_REFLECT_DECLARE(MoveSelectorPathSelected)

} // namespace duskmere::gameplay::selectors::movement
