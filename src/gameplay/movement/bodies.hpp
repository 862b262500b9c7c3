#pragma once
// Bodies: what takes up room on the grid. Every entity the grid tracker lists is a body, but for
// those that lie under whatever stands on them (interactable objects such as chests, characters to
// talk to and loot bags; areas, whose tiles must stay walkable; and corpses) and for entities that
// are gone (the tracker forgets them a frame late). A body's footprint is its GridArea: the corner
// cell (x, y) and the cells up to x + width - 1 and y + height - 1.
//
// This is the one rule of "is this cell taken by a body": walks and their steps, the reach maps of
// the AI and of the player's move markers, summons and the creatures a level places all ask it.
#include "engine/ecs/ecs.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/spawning/areas.hpp"
#include "src/world/interaction/navigation.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace duskmere::gameplay::movement::bodies {

using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;
using norrick_gridcore::tracking::GridTracker;

// How the cells a mover's footprint would cover are held: by nobody, by bodies it may pass (its
// own side, or either without a side), or by a body of another side, which it may not pass.
enum class TileOccupancy : std::uint8_t { Free = 0, Shared = 1, Blocked = 2 };

// A mover as the rule sees it: who it is and its side, if it has one. Looked up once, it serves
// every cell a search asks about while nothing changes sides.
struct Mover {
    Entity entity;
    std::optional<actors::faction::Faction> side;
};

// Which of the entities the tracker lists are bodies, and on which side they stand.
struct BodyKinds {
    // The bodies, each with its side (null for a body without one): the body test and the side
    // come from one look at the entity.
    engine::ecs::Query<const actors::faction::Faction*,
                       engine::ecs::Without<items::interaction::Interactable>,
                       engine::ecs::Without<spawning::areas::AreaEffect>,
                       engine::ecs::Without<combat_mode::combat_resolution::Death>>
        bodies;
    engine::ecs::Query<const actors::faction::Faction&> factions;

    bool is_body(Entity e) const { return bodies.contains(e); }
    std::optional<actors::faction::Faction> faction_of(Entity e) const {
        if (auto f = factions.get(e))
            return *f;
        return std::nullopt;
    }
    Mover mover(Entity e) const { return Mover{e, faction_of(e)}; }

    // What one listed entity is to `mover`: nothing (not a body, or the mover itself), a body it
    // may pass, or a body of another side.
    TileOccupancy meets(Entity e, const Mover& mover) const {
        if (e == mover.entity)
            return TileOccupancy::Free;
        const auto body = bodies.get(e);
        if (!body)
            return TileOccupancy::Free;
        const actors::faction::Faction* other = *body;
        return mover.side && other && *other != *mover.side ? TileOccupancy::Blocked : TileOccupancy::Shared;
    }
};
ENGINE_SYSTEM_PARAM(BodyKinds, bodies, factions)

// The side of the square a body covers as it walks: the larger of its width and height, at least 1.
inline std::uint32_t edge_of(const GridArea& area) {
    return static_cast<std::uint32_t>(std::max({area.width, area.height, 1}));
}

// The square footprint of `size` tiles (at least 1) with its corner on (x, y).
inline GridArea square_at(std::int32_t x, std::int32_t y, std::uint32_t size) {
    const auto edge = static_cast<std::int32_t>(
        std::min<std::uint32_t>(std::max<std::uint32_t>(size, 1), std::numeric_limits<std::int32_t>::max()));
    return GridArea{x, y, edge, edge};
}

// Two footprints share a cell. A size below one still covers the corner cell.
bool overlap(const GridArea& a, const GridArea& b);

// Calls visit(e) for each entity the tracker lists on a cell of `footprint` (once per cell), body
// or not, until visit returns false; answers whether it ran to the end. Cells past the 32-bit range
// are not looked at.
template <class Visit>
bool visit_listed(const GridTracker& tracker, const GridArea& footprint, Visit&& visit) {
    const auto& cells = tracker.cell_entities;
    if (cells.empty())
        return true;
    constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
    const std::int64_t end_x =
        std::min<std::int64_t>(std::int64_t(footprint.x) + std::max(footprint.width, 1), top + 1);
    const std::int64_t end_y =
        std::min<std::int64_t>(std::int64_t(footprint.y) + std::max(footprint.height, 1), top + 1);
    for (std::int64_t x = footprint.x; x < end_x; ++x)
        for (std::int64_t y = footprint.y; y < end_y; ++y) {
            const auto it = cells.find({std::int32_t(x), std::int32_t(y)});
            if (it == cells.end())
                continue;
            for (Entity e : it->second)
                if (!visit(e))
                    return false;
        }
    return true;
}

// Calls visit(body) for each body other than `except` that covers a cell of `footprint` (once per
// cell it covers there), until visit returns false; answers whether it ran to the end.
template <class Visit>
bool visit_bodies(const GridTracker& tracker, const BodyKinds& kinds, const GridArea& footprint,
                  std::optional<Entity> except, Visit&& visit) {
    return visit_listed(tracker, footprint,
                        [&](Entity e) { return e == except || !kinds.is_body(e) || visit(e); });
}

// No body other than `except` covers a cell of `footprint`.
bool is_free(const GridTracker& tracker, const BodyKinds& kinds, const GridArea& footprint,
             std::optional<Entity> except = std::nullopt);

namespace detail {
// Adds what one listed entity is to the mover to `held`; answers false once it is blocked.
inline bool meet(TileOccupancy met, TileOccupancy& held) {
    if (met != TileOccupancy::Free)
        held = met;
    return met != TileOccupancy::Blocked;
}
// Folds what the entities listed on one cell are to `mover` into `held`, which only ever grows
// (Free, Shared, Blocked); answers false once one of them blocks it.
inline bool meet_listed(const std::vector<Entity>& listed, const BodyKinds& kinds, const Mover& mover,
                        TileOccupancy& held) {
    for (Entity e : listed)
        if (!meet(kinds.meets(e, mover), held))
            return false;
    return true;
}
// The occupancy of a footprint of more than one cell, cell by cell.
TileOccupancy occupancy_of_cells(const GridTracker& tracker, const BodyKinds& kinds,
                                 const GridArea& footprint, const Mover& mover);
} // namespace detail

// What `mover` would meet with its footprint at `footprint`: Blocked when a body of another side
// covers a cell (never for a mover or a body without a side), Shared when only other bodies do.
// The reach maps ask this of every tile they reach, mostly for one-tile movers: a footprint of one
// cell is one lookup.
inline TileOccupancy occupancy(const GridTracker& tracker, const BodyKinds& kinds, const GridArea& footprint,
                               const Mover& mover) {
    if (footprint.width > 1 || footprint.height > 1)
        return detail::occupancy_of_cells(tracker, kinds, footprint, mover);
    const auto& cells = tracker.cell_entities;
    TileOccupancy held = TileOccupancy::Free;
    if (cells.empty())
        return held;
    if (const auto it = cells.find({footprint.x, footprint.y}); it != cells.end())
        detail::meet_listed(it->second, kinds, mover, held);
    return held;
}
inline TileOccupancy occupancy(const GridTracker& tracker, const BodyKinds& kinds, const GridArea& footprint,
                               Entity mover) {
    return occupancy(tracker, kinds, footprint, kinds.mover(mover));
}

// Every cell of the footprint lies on the map and is walkable; a footprint larger than one tile
// must also fit the level's footprint grid (`grids`, when the movement plugin built them).
bool on_floor(const world::interaction::navigation::NavigationMap& nav,
              const nav_grids::FootprintNavGrids* grids, const GridArea& footprint);

// The tracker lists nothing at all on a cell of `footprint`: no body, and no chest, bag, area or
// corpse either. A summon asks this of its footprint, on top of the floor.
bool holds_nothing(const GridTracker& tracker, const GridArea& footprint);

// The rule through a system's read access to the tracker.
struct Bodies {
    engine::ecs::Res<GridTracker> tracker;
    BodyKinds kinds;

    bool is_free(const GridArea& footprint, std::optional<Entity> except = std::nullopt) const {
        return bodies::is_free(*tracker, kinds, footprint, except);
    }
    TileOccupancy occupancy(const GridArea& footprint, Entity mover) const {
        return bodies::occupancy(*tracker, kinds, footprint, mover);
    }
    TileOccupancy occupancy(const GridArea& footprint, const Mover& mover) const {
        return bodies::occupancy(*tracker, kinds, footprint, mover);
    }
};
ENGINE_SYSTEM_PARAM(Bodies, tracker, kinds)

// Where a new body may be put on the active level, for callers outside a system (the fight soak).
struct Placement {
    engine::ldtk::MapQuery map;
    std::optional<engine::ecs::Res<nav_grids::FootprintNavGrids>> grids;
    Bodies bodies;

    // On the floor of the active level and free of every other body.
    bool fits(const GridArea& footprint) const;
};
ENGINE_SYSTEM_PARAM(Placement, map, grids, bodies)

} // namespace duskmere::gameplay::movement::bodies
