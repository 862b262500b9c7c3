/*
 * Plans walks over the tile grid, either to a fixed goal with A* or to the best tile around a
 * target. The second kind floods outward from the start within a step budget, scores the tiles
 * reached, sorts them and follows the reach map's back links to get the path. Budgets are points
 * times speed. When points are reserved, a first pass does without them and stands if it reaches
 * the wanted range; otherwise the full budget is used. A ReachCache can supply the flood so that
 * several targets share it.
 */
#include "src/gameplay/movement/path_manager.hpp"

#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/map.hpp"

#include "engine/pathfind/astar.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <queue>
#include <tuple>

namespace duskmere::gameplay::movement::path_manager {

DUSKMERE_REFLECT_DEFINE(TargetConstraints, mover, speed, ap_budget, reservation, min_range, max_range,
                        ideal_range, soft_passthrough_penalty)

using world::interaction::navigation::TileHash;

namespace {
constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min(v, U32_MAX));
}

std::uint32_t manhattan(IVec2 a, IVec2 b) {
    // Each difference can need 33 bits with its sign, so the sum is taken in 64 bits and clamped
    // instead of wrapping to a short distance.
    return saturate(std::uint64_t(std::abs(std::int64_t(a.x) - b.x) + std::abs(std::int64_t(a.y) - b.y)));
}
} // namespace

std::optional<std::vector<IVec2>> find_path_on_map(const NavigationMap& map, IVec2 start, IVec2 goal,
                                                   PathConstraints constraints) {
    // Tested first, because a search for a goal that cannot be entered would use up every tile it
    // can reach before failing.
    if (!map.is_walkable(goal.x, goal.y))
        return std::nullopt;
    auto found = engine::pathfind::astar<IVec2, std::int32_t, TileHash>(
        start, [&](const IVec2& t, auto&& emit) { map.successors(t, constraints, emit); },
        [&](const IVec2& t) { return std::int32_t(manhattan(t, goal)); },
        [&](const IVec2& t) { return t == goal; });
    if (!found)
        return std::nullopt;
    return std::move(found->nodes);
}

namespace {

// The mover of a search as the bodies rule sees it, and the side of its square: looked up once for
// every tile the search asks about.
struct Walker {
    bodies::Mover mover;
    std::uint32_t size = 1;
};

Walker walker_of(const PathManager& paths, Entity mover) {
    return Walker{paths.bodies.kinds.mover(mover), paths.footprint_size(mover)};
}

// Whether the walker's square with its corner on (x, y) lies on walkable floor: a one-tile walker's
// tile is on the map and walkable; a larger one's square fits the footprint grid, on a walkable
// corner.
bool stands_on_floor(const PathManager& paths, const NavigationMap& nav, const Walker& w, std::int32_t x,
                     std::int32_t y) {
    if (w.size <= 1)
        return nav.in_bounds(x, y) && nav.is_walkable(x, y);
    // The corner is also asked of the map, since the grids pass every tile until they are built.
    return paths.nav_grids->allows(w.size, x, y) && nav.is_walkable(x, y);
}

// Scores one reached tile as a place to end the walk, lower being better, or gives nullopt when
// the walk may not end there.
std::optional<DestinationCandidate> evaluate(const PathManager& paths, const NavigationMap& nav,
                                             const Walker& w, IVec2 origin, IVec2 target,
                                             const TargetConstraints& k, IVec2 p, const ReachEntry& entry) {
    // Staying put is not a candidate, so a planned path has at least one step.
    if (p == origin)
        return std::nullopt;
    // Stricter than the flood: a walk may pass through Shared tiles, but it must end on a Free
    // one.
    if (!stands_on_floor(paths, nav, w, p.x, p.y) ||
        paths.occupancy(p.x, p.y, w.mover, w.size) != TileOccupancy::Free)
        return std::nullopt;

    const std::uint64_t a = entry.node.path_cost, b = entry.shared_steps;
    const std::uint32_t d = manhattan(p, target);
    // With a band of 2 to 5, a distance of 7 adds 20000. One tile outside the band thus weighs as
    // much as 100 tiles away from the ideal range.
    std::uint64_t range_penalty = 0;
    if (d < k.min_range)
        range_penalty = std::uint64_t(k.min_range - d) * 10000;
    else if (d > k.max_range)
        range_penalty = std::uint64_t(d - k.max_range) * 10000;
    // The smaller is taken from the larger because the values are unsigned.
    const std::uint64_t gap = d > k.ideal_range ? d - k.ideal_range : k.ideal_range - d;
    std::uint32_t ap_cost = 0;
    // Rounds up, as a started point is spent whole: 7 steps at speed 3 cost (7 + 2) / 3 = 3. Speed
    // 0 would divide by zero and gets the largest cost instead.
    if (a > 0)
        ap_cost =
            k.speed == 0 ? std::numeric_limits<std::uint32_t>::max() : saturate((a + k.speed - 1) / k.speed);
    // Saturated: a wrapped penalty would rank a far-off tile as a good one.
    const std::uint64_t score = a + b * k.soft_passthrough_penalty + range_penalty + gap * 100;
    // For example 4 steps, 1 of them shared at a penalty of 5, and a distance of 3 inside the band
    // with an ideal of 1 score 4 + 5 + 0 + 200 = 209.
    return DestinationCandidate{p, entry.node.path_cost, ap_cost, d, entry.shared_steps, saturate(score)};
}

} // namespace

std::optional<DestinationCandidate> PathManager::evaluate_destination(IVec2 origin, IVec2 target,
                                                                      const TargetConstraints& k, IVec2 tile,
                                                                      const ReachEntry& entry) const {
    return evaluate_destination(navigation(), origin, target, k, tile, entry);
}

std::optional<DestinationCandidate> PathManager::evaluate_destination(const NavigationMap& nav, IVec2 origin,
                                                                      IVec2 target,
                                                                      const TargetConstraints& k, IVec2 p,
                                                                      const ReachEntry& entry) const {
    // The mover is looked up on each call here; rank_into does it once for a whole reach map.
    return evaluate(*this, nav, walker_of(*this, k.mover), origin, target, k, p, entry);
}

// Cheapest-first search with steps of cost 1, where `budget` counts steps. Each tile keeps its
// fewest steps and, among equally short ways, the fewest shared ones. From `k` only the mover
// matters; range and target play no part, which is what lets ReachCache reuse the result.
ReachMap compute_reachable_tiles(const PathManager& paths, IVec2 start, const TargetConstraints& k,
                                 std::uint32_t budget) {
    const NavigationMap nav = paths.navigation();
    const Walker w = walker_of(paths, k.mover);
    ReachMap out;
    // The start is in the map even with a budget of 0. Its missing back link marks the end of
    // every path, and no later way can beat its zero cost and replace it.
    out.emplace(start, ReachEntry{{0, std::nullopt}, 0});

    struct Entry {
        IVec2 tile;
        std::uint32_t cost;
        std::uint32_t shared;
        // Smallest first: cost, then shared steps, then x, then y.
        bool operator>(const Entry& o) const {
            return std::tie(cost, shared, tile.x, tile.y) > std::tie(o.cost, o.shared, o.tile.x, o.tile.y);
        }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    queue.push({start, 0, 0});
    static constexpr IVec2 STEPS[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!queue.empty()) {
        const Entry top = queue.top();
        queue.pop();
        // An entry counts only while it matches what is stored for its tile; one overtaken by a
        // better way is dropped.
        auto stored = out.find(top.tile);
        if (stored == out.end() || stored->second.node.path_cost != top.cost ||
            stored->second.shared_steps != top.shared)
            continue;
        // Costs never pass the budget, so c + 1 only wraps when the budget is the largest count.
        if (top.cost >= budget)
            continue;
        const std::uint32_t cost = top.cost + 1;
        for (IVec2 d : STEPS) {
            // Computed in 64 bits, so that a neighbour past the edge of the 32-bit range is
            // skipped and does not wrap to the far side.
            const std::int64_t nx = std::int64_t(top.tile.x) + d.x, ny = std::int64_t(top.tile.y) + d.y;
            if (nx < std::numeric_limits<std::int32_t>::min() ||
                nx > std::numeric_limits<std::int32_t>::max() ||
                ny < std::numeric_limits<std::int32_t>::min() ||
                ny > std::numeric_limits<std::int32_t>::max())
                continue;
            const IVec2 u{std::int32_t(nx), std::int32_t(ny)};
            if (!stands_on_floor(paths, nav, w, u.x, u.y))
                continue;
            const TileOccupancy occ = paths.occupancy(u.x, u.y, w.mover, w.size);
            if (occ == TileOccupancy::Blocked)
                continue;
            // Counts tiles entered, not bodies: a large footprint that covers three bodies after
            // one step still adds 1.
            const std::uint32_t shared = occ == TileOccupancy::Shared ? top.shared + 1 : top.shared;
            // A fresh tile gets an empty entry here, which must be filled below before anything
            // reads it; hence the `fresh` test before comparing costs.
            auto [it, fresh] = out.try_emplace(u);
            if (!fresh && !(cost < it->second.node.path_cost ||
                            (cost == it->second.node.path_cost && shared < it->second.shared_steps)))
                continue;
            // The link points to a tile already taken from the queue, whose cost is one lower, so
            // following links always leads nearer to the start.
            it->second = ReachEntry{{cost, top.tile}, shared};
            queue.push({u, cost, shared});
        }
    }
    return out;
}

// Follows the back links from the destination and reverses them. The path includes both ends, so 3
// steps give 4 tiles, and a destination equal to the start gives one. A tile the flood did not
// reach gives nullopt.
std::optional<std::vector<IVec2>> reconstruct_path(const ReachMap& reach, IVec2 start, IVec2 destination) {
    std::vector<IVec2> path;
    IVec2 at = destination;
    // A well-formed map leads back to the start in path_cost steps; a broken one must not loop.
    for (std::size_t guard = 0; guard <= reach.size(); ++guard) {
        path.push_back(at);
        if (at == start) {
            std::reverse(path.begin(), path.end());
            return path;
        }
        auto it = reach.find(at);
        if (it == reach.end() || !it->second.node.prev)
            return std::nullopt;
        at = *it->second.node.prev;
    }
    return std::nullopt;
}

namespace {

std::uint32_t steps_for(std::int64_t points, std::uint32_t speed) {
    if (points <= 0)
        return 0;
    // 3 points at speed 4 allow 12 steps; a larger product than the count can hold is clamped.
    return saturate(std::uint64_t(points) * speed);
}

// A ranking keeps the reach map it came from (owned, or borrowed from a cache) for the path.
struct Ranking {
    ReachMap owned;
    // Valid only while the cache keeps that map: ReachCache::get drops its maps when the mover or
    // the start changes.
    const ReachMap* borrowed = nullptr;
    std::vector<DestinationCandidate> ranked;
    // `borrowed` is never set to `owned`, so a Ranking can be moved without leaving a pointer to
    // its old place.
    const ReachMap& reach() const { return borrowed ? *borrowed : owned; }
};

// Needs the reach map in `out` to be set already, as owned or borrowed.
void rank_into(Ranking& out, const PathManager& paths, const NavigationMap& nav, IVec2 origin, IVec2 target,
               const TargetConstraints& k) {
    const Walker w = walker_of(paths, k.mover);
    for (const auto& [tile, entry] : out.reach())
        if (auto c = evaluate(paths, nav, w, origin, target, k, tile, entry))
            out.ranked.push_back(*c);
    // A total order: the result does not depend on the reach map's iteration order.
    std::sort(out.ranked.begin(), out.ranked.end(),
              [](const DestinationCandidate& a, const DestinationCandidate& b) {
                  return std::tie(a.score, a.ap_cost, a.path_cost, a.shared_steps, a.tile.x, a.tile.y) <
                         std::tie(b.score, b.ap_cost, b.path_cost, b.shared_steps, b.tile.x, b.tile.y);
              });
}

Ranking rank(const PathManager& paths, const NavigationMap& nav, IVec2 origin, IVec2 target,
             const TargetConstraints& k, std::uint32_t budget) {
    Ranking out;
    out.owned = compute_reachable_tiles(paths, origin, k, budget);
    rank_into(out, paths, nav, origin, target, k);
    return out;
}

Ranking rank_cached(const PathManager& paths, const NavigationMap& nav, IVec2 origin, IVec2 target,
                    const TargetConstraints& k, std::uint32_t budget, ReachCache& cache) {
    Ranking out;
    out.borrowed = &cache.get(paths, origin, k, budget);
    rank_into(out, paths, nav, origin, target, k);
    return out;
}

bool in_band(const DestinationCandidate& c, const TargetConstraints& k) {
    // Both ends belong to the band. The distance runs from the corner tile of the footprint,
    // whatever its size.
    return c.distance >= k.min_range && c.distance <= k.max_range;
}

// Signed: more points reserved than held leaves nothing to walk with, not a huge budget.
std::uint32_t reduced_budget(const TargetConstraints& k) {
    // With 6 points, 2 reserved and speed 3 this gives 12 steps; with 2 points and 5 reserved it
    // gives 0.
    return steps_for(std::int64_t(k.ap_budget) - std::int64_t(k.reservation), k.speed);
}

// `c` must come from this same ranking, since its tile is looked up in the ranking's reach map.
std::optional<RangePath> path_to(const Ranking& r, IVec2 start, const DestinationCandidate& c) {
    auto path = reconstruct_path(r.reach(), start, c.tile);
    if (!path)
        return std::nullopt;
    return RangePath{std::move(*path), c.tile, c.path_cost, c.ap_cost, c.distance, c.shared_steps, c.score};
}

} // namespace

std::vector<DestinationCandidate> collect_movement_candidates(const PathManager& paths, IVec2 origin,
                                                              IVec2 target, const TargetConstraints& k) {
    const NavigationMap nav = paths.navigation();
    if (k.reservation > 0) {
        // One tile in the band is enough to keep this pass. The whole list is then returned, tiles
        // outside the band included, so callers cannot take every entry as in range.
        auto reduced = rank(paths, nav, origin, target, k, reduced_budget(k));
        if (std::any_of(reduced.ranked.begin(), reduced.ranked.end(),
                        [&](const auto& c) { return in_band(c, k); }))
            return std::move(reduced.ranked);
    }
    return rank(paths, nav, origin, target, k, steps_for(k.ap_budget, k.speed)).ranked;
}

namespace {

template <class Rank>
std::optional<RangePath> plan_into_range(IVec2 start, const TargetConstraints& k, Rank&& rank_budget) {
    if (k.reservation > 0) {
        const Ranking reduced = rank_budget(reduced_budget(k));
        // The list is sorted by score, so the first hit is the best tile in the band. It need not
        // be the front: one shared step at a penalty of 20000 ranks behind a tile that lies one
        // outside the band.
        for (const auto& c : reduced.ranked)
            if (in_band(c, k))
                return path_to(reduced, start, c);
    }
    const Ranking full = rank_budget(steps_for(k.ap_budget, k.speed));
    if (full.ranked.empty())
        return std::nullopt;
    // The band is not required here, so a target too far away still yields a walk to the
    // best-scored tile.
    return path_to(full, start, full.ranked.front());
}

} // namespace

std::optional<RangePath> find_path_into_range(const PathManager& paths, IVec2 start, IVec2 target,
                                              const TargetConstraints& k) {
    const NavigationMap nav = paths.navigation();
    return plan_into_range(start, k,
                           [&](std::uint32_t budget) { return rank(paths, nav, start, target, k, budget); });
}

std::optional<RangePath> find_path_into_range(const PathManager& paths, IVec2 start, IVec2 target,
                                              const TargetConstraints& k, ReachCache& cache) {
    const NavigationMap nav = paths.navigation();
    return plan_into_range(start, k, [&](std::uint32_t budget) {
        // The two passes differ in budget and so fill separate cache entries, each reusable for
        // another target from the same start.
        return rank_cached(paths, nav, start, target, k, budget, cache);
    });
}

// Returns the flood for this mover, start and budget, computing it on first use. Moved bodies,
// changed sides or a new level are not noticed, so a cache may serve only while those stay as they
// are.
const ReachMap& ReachCache::get(const PathManager& paths, IVec2 from, const TargetConstraints& k,
                                std::uint32_t budget) {
    if (mover != k.mover || start != from) {
        // Maps are kept for one mover and start at a time; references handed out earlier end here.
        by_budget.clear();
        mover = k.mover;
        start = from;
    }
    auto it = by_budget.find(budget);
    if (it == by_budget.end())
        it = by_budget.emplace(budget, compute_reachable_tiles(paths, from, k, budget)).first;
    return it->second;
}

} // namespace duskmere::gameplay::movement::path_manager
