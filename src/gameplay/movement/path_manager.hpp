#pragma once
// Where an actor can go: the route search of walks, and the path manager that combat uses to ask
// whether a tile is free for an actor, what it can reach on its budget and which reachable tile
// is the best place to end a move near a target.
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/world/interaction/navigation.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace duskmere::gameplay::movement::path_manager {

using engine::ecs::Entity;
using engine::math::IVec2;
using world::interaction::navigation::NavigationMap;
using world::interaction::navigation::PathConstraints;

// A shortest walk under the step rule from `start` to `goal`, both included; nothing when the goal
// is not walkable or cannot be reached. Entities and footprints play no part.
std::optional<std::vector<IVec2>> find_path_on_map(const NavigationMap& map, IVec2 start, IVec2 goal,
                                                   PathConstraints constraints);

using bodies::TileOccupancy;

// What a mover wants of a destination. The reach budget is `ap_budget` x `speed` steps, less the
// `reservation` when the candidate searches try to keep points back.
struct TargetConstraints {
    Entity mover;
    std::uint32_t speed = 0;
    std::uint32_t ap_budget = 0;
    std::uint32_t reservation = 0;
    std::uint32_t min_range = 0;
    std::uint32_t max_range = 0;
    std::uint32_t ideal_range = 0;
    std::uint32_t soft_passthrough_penalty = 0;
    bool operator==(const TargetConstraints&) const = default;
};
DUSKMERE_REFLECT_DECLARE(TargetConstraints)

// The `speed` of a mover from its GridSpeed: a negative speed moves nowhere.
inline std::uint32_t speed_from_grid_speed(std::int32_t grid_speed) {
    return grid_speed < 0 ? 0u : static_cast<std::uint32_t>(grid_speed);
}

// A reachable tile scored as a place to end a move; lower scores are better.
struct DestinationCandidate {
    IVec2 tile;
    std::uint32_t path_cost = 0;
    std::uint32_t ap_cost = 0;
    std::uint32_t distance = 0;
    std::uint32_t shared_steps = 0;
    std::uint32_t score = 0;
    bool operator==(const DestinationCandidate&) const = default;
};
using RangeCandidate = DestinationCandidate;

// One tile of a reach result: its node and how many tiles of its path a non-hostile actor holds.
struct ReachEntry {
    selectors::movement::ReachNode node;
    std::uint32_t shared_steps = 0;
    bool operator==(const ReachEntry&) const = default;
};
using ReachMap = std::unordered_map<IVec2, ReachEntry, world::interaction::navigation::TileHash>;

// A planned move: the tiles from the mover's tile to the destination, both included, and the
// destination's figures.
struct RangePath {
    std::vector<IVec2> path;
    IVec2 destination;
    std::uint32_t path_cost = 0;
    std::uint32_t ap_cost = 0;
    std::uint32_t distance = 0;
    std::uint32_t shared_steps = 0;
    std::uint32_t score = 0;
    bool operator==(const RangePath&) const = default;
};

struct PathManager {
    engine::ldtk::MapQuery map;
    // Who takes up room, by the one rule of bodies.
    bodies::Bodies bodies;
    engine::ecs::Query<const norrick_gridcore::components::GridArea&> areas;
    engine::ecs::Res<nav_grids::FootprintNavGrids> nav_grids;

    // The navigation view of the active level, resolved once; pass it to the operations below
    // when calling them many times in one run.
    NavigationMap navigation() const { return NavigationMap(map); }

    // The larger of the mover's GridArea width and height, at least 1.
    std::uint32_t footprint_size(Entity entity) const {
        auto area = areas.get(entity);
        return area ? bodies::edge_of(*area) : 1;
    }
    // What the mover's square footprint would meet with its corner on (x, y).
    TileOccupancy occupancy(std::int32_t x, std::int32_t y, Entity mover) const {
        return occupancy(x, y, bodies.kinds.mover(mover), footprint_size(mover));
    }
    // The same, for a mover and its square's side looked up once for many tiles.
    TileOccupancy occupancy(std::int32_t x, std::int32_t y, const bodies::Mover& mover,
                            std::uint32_t size) const {
        return bodies.occupancy(bodies::square_at(x, y, size), mover);
    }
    std::optional<DestinationCandidate> evaluate_destination(IVec2 origin, IVec2 target,
                                                             const TargetConstraints& k, IVec2 tile,
                                                             const ReachEntry& entry) const;
    std::optional<DestinationCandidate> evaluate_destination(const NavigationMap& nav, IVec2 origin,
                                                             IVec2 target, const TargetConstraints& k,
                                                             IVec2 tile, const ReachEntry& entry) const;
};
ENGINE_SYSTEM_PARAM(PathManager, map, bodies, areas, nav_grids)

// Every tile the mover can reach from `start` within `budget` steps, with the fewest steps and,
// among equally short paths, the fewest tiles shared with non-hostile actors.
ReachMap compute_reachable_tiles(const PathManager& paths, IVec2 start, const TargetConstraints& k,
                                 std::uint32_t budget);

// The path from the reach search's start to `destination`, both included; nothing when the
// destination was not reached.
std::optional<std::vector<IVec2>> reconstruct_path(const ReachMap& reach, IVec2 start, IVec2 destination);

// The reachable tiles worth ending a move on near `target`, best first.
std::vector<DestinationCandidate> collect_movement_candidates(const PathManager& paths, IVec2 origin,
                                                              IVec2 target, const TargetConstraints& k);

// The best move towards the range band around `target`, keeping `reservation` points back when a
// tile in the band can be reached without them.
std::optional<RangePath> find_path_into_range(const PathManager& paths, IVec2 start, IVec2 target,
                                              const TargetConstraints& k);

// Reach maps of one mover from one tile, by budget. A reach map depends on neither the target nor
// the range band, so planners that ask many questions in one go search each budget once. Only valid
// while nothing moves; asking for another mover or start drops what it holds.
struct ReachCache {
    std::optional<Entity> mover;
    IVec2 start;
    std::unordered_map<std::uint32_t, ReachMap> by_budget;

    const ReachMap& get(const PathManager& paths, IVec2 from, const TargetConstraints& k,
                        std::uint32_t budget);
};

// As above, with the reach maps taken from `cache`; gives the same result.
std::optional<RangePath> find_path_into_range(const PathManager& paths, IVec2 start, IVec2 target,
                                              const TargetConstraints& k, ReachCache& cache);

} // namespace duskmere::gameplay::movement::path_manager
