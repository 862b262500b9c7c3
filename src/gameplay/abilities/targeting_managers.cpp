/*
 * Answers the tile questions of targeting from the grid tracker, the tags and the factions,
 * without changing any of them. `cast_effect_tiles` turns a caster tile and an aim into an origin
 * and a direction, and `effect_shape_tiles` expands the shape from there.
 * `collect_valid_target_tiles` scans the range around a caster, filters each tile and, for unit
 * picks, widens the result to whole bodies. Sight checks and `grid_line` share one line walk, and
 * blocking is decided in `is_tile_occupied` alone. Sizes from data are capped at
 * `MAX_SHAPE_EXTENT` before they drive a shape or range loop.
 */
#include "src/gameplay/abilities/targeting_managers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace duskmere::gameplay::abilities::targeting_managers {

using actors::faction::Faction;
using targeting::EffectShape;
using targeting::FactionTargetRule;
using targeting::RangeDef;
using targeting::SelectionShape;
using targeting::TargetingDef;

namespace {

// Packs x into the upper and y into the lower 32 bits. The casts through `uint32_t` keep a
// negative y from sign-extending over x: (1, -1) becomes 0x00000001FFFFFFFF.
struct TileHash {
    std::size_t operator()(const IVec2& t) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(t.x)) << 32) | std::uint32_t(t.y));
    }
};

// The cap comes before the cast, since a size such as 4000000000 would turn negative as a signed
// 32-bit number. It gives 64 instead.
std::int32_t extent(std::uint32_t n) {
    return static_cast<std::int32_t>(std::min(n, MAX_SHAPE_EXTENT));
}

std::int32_t sign(std::int32_t v) {
    return (v > 0) - (v < 0);
}

// Tiles far out in the 32-bit range must not wrap; adding in 64 bits and clamping keeps them at
// the edge, where no level lies.
IVec2 offset(IVec2 at, std::int64_t dx, std::int64_t dy) {
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {clamp(std::int64_t(at.x) + dx), clamp(std::int64_t(at.y) + dy)};
}

float squared(std::int32_t v) {
    return float(v) * float(v);
}
// Takes a size that has not been capped. In 32-bit integers 65536 squared would wrap to 0; as a
// float it stays large.
float squared_u(std::uint32_t v) {
    return float(v) * float(v);
}

// Steps along a direction from the aim tile; `stop_before` leaves the first blocking tile out,
// otherwise it is the last one listed.
std::vector<IVec2> walk(const TargetingManager& targeting, const GridTracker& tracker, IVec2 aim,
                        IVec2 direction, std::uint32_t length, bool check_blockers, bool stop_before) {
    std::vector<IVec2> out;
    // Any direction is reduced to one of eight steps: (5, -2) walks along (1, -1).
    const std::int32_t sx = sign(direction.x), sy = sign(direction.y);
    // Without this test a zero direction would list the aim tile once per step.
    if ((sx == 0 && sy == 0) || length == 0)
        return out;
    // Starts at 1, so the tile walked from is not part of the result.
    for (std::int32_t i = 1; i <= extent(length); ++i) {
        const IVec2 tile = offset(aim, std::int64_t(i) * sx, std::int64_t(i) * sy);
        const bool blocked = check_blockers && is_tile_occupied(targeting, tracker, tile.x, tile.y);
        if (blocked && stop_before)
            break;
        out.push_back(tile);
        if (blocked)
            break;
    }
    return out;
}

// Visits the tiles of the Bresenham line from `from` to `to`, both included, until `visit` answers
// false. 64-bit error terms: the doubled error of two far-apart 32-bit tiles does not fit in 32.
template <class F> void walk_line(IVec2 from, IVec2 to, F&& visit) {
    const std::int64_t dx = std::llabs(std::int64_t(to.x) - from.x);
    const std::int64_t dy = std::llabs(std::int64_t(to.y) - from.y);
    const std::int32_t sx = from.x < to.x ? 1 : -1;
    const std::int32_t sy = from.y < to.y ? 1 : -1;
    std::int64_t err = dx - dy;
    IVec2 at = from;
    for (;;) {
        // The tile is visited before the end test, so `to` is included and a line from a tile to
        // itself visits it once.
        if (!visit(at) || at == to)
            return;
        // Both tests use the same doubled error, so one pass can step on both axes. From (0, 0) to
        // (2, 1) the error starts at 1: the doubled 2 passes both tests and leads to (1, 1) with
        // error 2, then 4 passes just the first and leads to (2, 1).
        const std::int64_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            at.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            at.y += sy;
        }
    }
}

std::optional<Faction> faction_of(const TargetingManager& targeting, Entity e) {
    if (auto found = targeting.factions.get(e))
        return *found;
    return std::nullopt;
}

// An entity without a faction is neither ally nor enemy to anyone; it matches `Neutral`. `Ally`
// compares factions alone, so a caster that has one also counts as its own ally.
bool rule_matches(const TargetingManager& targeting, FactionTargetRule rule, Entity caster, Entity entity) {
    switch (rule) {
    case FactionTargetRule::SelfOnly:
        return entity == caster;
    case FactionTargetRule::Ally: {
        const auto a = faction_of(targeting, caster), b = faction_of(targeting, entity);
        return a && b && *a == *b;
    }
    case FactionTargetRule::Enemy: {
        const auto a = faction_of(targeting, caster), b = faction_of(targeting, entity);
        return a && b && *a != *b;
    }
    case FactionTargetRule::Neutral:
        return !faction_of(targeting, entity);
    case FactionTargetRule::Any:
        return true;
    }
    return false;
}

} // namespace

bool is_tile_occupied(const TargetingManager& targeting, const GridTracker& tracker, std::int32_t x,
                      std::int32_t y) {
    const auto it = tracker.cell_entities.find({x, y});
    if (it == tracker.cell_entities.end())
        return false;
    // A despawned entity the tracker still lists is in neither query, so it blocks nothing.
    return std::ranges::any_of(
        it->second, [&](Entity e) { return targeting.tags.is_object(e) && !targeting.tags.is_ui_tile(e); });
}

bool is_tile_empty(const TargetingManager& targeting, const GridTracker& tracker, std::int32_t x,
                   std::int32_t y) {
    if (is_tile_occupied(targeting, tracker, x, y))
        return false;
    // Entities that do not block, such as markers, still make the tile non-empty. A cell may also
    // be recorded with an empty list, which counts the same as no cell.
    const auto it = tracker.cell_entities.find({x, y});
    return it == tracker.cell_entities.end() || it->second.empty();
}

std::vector<IVec2> grid_line(IVec2 from, IVec2 to) {
    std::vector<IVec2> out;
    // A line has one tile more than its longer side: (0, 0) to (2, 1) gives 3.
    out.reserve(static_cast<std::size_t>(
        std::max(std::llabs(std::int64_t(to.x) - from.x), std::llabs(std::int64_t(to.y) - from.y)) + 1));
    walk_line(from, to, [&](IVec2 t) {
        out.push_back(t);
        return true;
    });
    return out;
}

std::vector<IVec2> effect_shape_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                      const EffectShape& shape, IVec2 aim, IVec2 direction) {
    std::vector<IVec2> out;
    // Offsets (ox outer, oy inner) within a square of half-size r that pass `keep`.
    auto area = [&](std::uint32_t radius, auto keep) {
        // Visits (2r + 1) squared offsets, column by column, which fixes the order of the tiles in
        // the result.
        const std::int32_t r = extent(radius);
        for (std::int32_t ox = -r; ox <= r; ++ox)
            for (std::int32_t oy = -r; oy <= r; ++oy)
                if (keep(ox, oy))
                    out.push_back(offset(aim, ox, oy));
    };
    std::visit(
        [&]<class S>(const S& s) {
            if constexpr (std::is_same_v<S, EffectShape::SingleTile>) {
                out.push_back(aim);
            } else if constexpr (std::is_same_v<S, EffectShape::Circle>) {
                // Compares squares to avoid a root. With radius 2, offset (1, 1) gives 2 against 4
                // and is in, (2, 1) gives 5 and is out.
                const float r2 = squared(extent(s.radius));
                area(s.radius,
                     [&](std::int32_t ox, std::int32_t oy) { return squared(ox) + squared(oy) <= r2; });
            } else if constexpr (std::is_same_v<S, EffectShape::Square>) {
                area(s.radius, [](std::int32_t, std::int32_t) { return true; });
            } else if constexpr (std::is_same_v<S, EffectShape::Cross>) {
                // Added once before the loop, as a step of 0 would list it four times.
                out.push_back(aim);
                for (std::int32_t d = 1; d <= extent(s.radius); ++d) {
                    out.push_back(offset(aim, d, 0));
                    out.push_back(offset(aim, -d, 0));
                    out.push_back(offset(aim, 0, d));
                    out.push_back(offset(aim, 0, -d));
                }
            } else if constexpr (std::is_same_v<S, EffectShape::Ring>) {
                // `min` is not capped here, so a ring lying wholly beyond the cap comes out empty:
                // `min` 65 gives 4225 against at most 4096 for `max`.
                const float lo = squared_u(s.min), hi = squared(extent(s.max));
                area(s.max, [&](std::int32_t ox, std::int32_t oy) {
                    const float d = squared(ox) + squared(oy);
                    return lo <= d && d <= hi;
                });
            } else if constexpr (std::is_same_v<S, EffectShape::Line>) {
                // Blockers are checked when the line does not pierce, and the tile that stops it
                // is kept, so whatever stands there is hit.
                out = walk(targeting, tracker, aim, direction, s.length, !s.pierce, false);
            } else if constexpr (std::is_same_v<S, EffectShape::Cone>) {
                const std::int32_t sx = sign(direction.x), sy = sign(direction.y);
                // Without a direction there is no axis to measure from, so the cone covers
                // nothing.
                if (sx == 0 && sy == 0)
                    return;
                const float axis = std::atan2(float(sy), float(sx));
                // Halves the arc and converts degrees to radians: an arc of 90 becomes about
                // 0.785.
                const float half_arc = float(s.arc) * 0.5f * 0.017453292f;
                const float l2 = squared(extent(s.length));
                area(s.length, [&](std::int32_t ox, std::int32_t oy) {
                    // The tip is left out, as it has no angle of its own, and the far edge is
                    // rounded by distance.
                    if ((ox == 0 && oy == 0) || squared(ox) + squared(oy) > l2)
                        return false;
                    float d = std::fabs(std::atan2(float(oy), float(ox)) - axis);
                    // Angles jump at half a turn, so the shorter way round is taken. Facing -x the
                    // axis is 180 degrees and offset (-1, -1) lies at -135: the raw difference of
                    // 315 becomes 45.
                    d = std::min(d, 6.2831855f - d);
                    return d <= half_arc;
                });
            } else if constexpr (std::is_same_v<S, EffectShape::Path>) {
                // Blockers are always checked here, and the blocking tile is left out.
                out = walk(targeting, tracker, aim, direction, s.max_length, true, true);
            } else {
                // Custom patterns are named in data but nothing resolves them.
            }
        },
        shape.value);
    return out;
}

std::vector<IVec2> cast_effect_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                     const EffectShape& shape, std::optional<IVec2> caster_tile,
                                     std::optional<IVec2> aim) {
    if (!aim && !caster_tile)
        return {};
    const IVec2 p = aim.value_or(*caster_tile);
    IVec2 direction{1, 0};
    if (caster_tile && p != *caster_tile) {
        const IVec2 c = *caster_tile;
        // From caster (2, 2) to aim (5, 1) this gives (1, -1). A line, cone or path follows that
        // diagonal and need not pass through the aim tile.
        direction = {(p.x > c.x) - (p.x < c.x), (p.y > c.y) - (p.y < c.y)};
    }
    const bool from_caster = std::holds_alternative<EffectShape::Line>(shape.value) ||
                             std::holds_alternative<EffectShape::Cone>(shape.value) ||
                             std::holds_alternative<EffectShape::Path>(shape.value);
    const IVec2 origin = from_caster && caster_tile ? *caster_tile : p;
    return effect_shape_tiles(targeting, tracker, shape, origin, direction);
}

TargetTiles collect_valid_target_tiles(const TargetingManager& targeting, const GridTracker& tracker,
                                       Entity caster, IVec2 caster_tile, const TargetingDef& def) {
    TargetTiles out;
    // Returns before the filters, so a self-only ability offers its caster's tile whatever they
    // say.
    if (std::holds_alternative<RangeDef::SelfOnly>(def.range.value)) {
        out.valid.push_back(caster_tile);
        return out;
    }
    // The range itself is bounded, not only the square walked: corners past 64 steps stay out.
    std::uint64_t lowest = 0, reach = 5;
    // `WeaponRange` matches neither branch and keeps the starting values, 0 to 5.
    if (const auto* f = std::get_if<RangeDef::Fixed>(&def.range.value)) {
        reach = f->distance;
    } else if (const auto* m = std::get_if<RangeDef::MinMax>(&def.range.value)) {
        lowest = m->min;
        reach = m->max;
    }
    reach = std::min<std::uint64_t>(reach, MAX_SHAPE_EXTENT);
    const auto r = static_cast<std::int32_t>(reach);
    const bool unit = def.selection == SelectionShape::Unit;
    const auto& filters = def.filters;

    // Rows outside, columns inside, so tiles are listed row by row; `area` above goes the other
    // way.
    for (std::int32_t oy = -r; oy <= r; ++oy) {
        for (std::int32_t ox = -r; ox <= r; ++ox) {
            // Offset (2, -3) is at distance 5, so the range is a diamond inside the square being
            // walked.
            const std::uint64_t d = std::uint64_t(std::abs(ox)) + std::uint64_t(std::abs(oy));
            if (d < lowest || d > reach)
                continue;
            const IVec2 tile = offset(caster_tile, ox, oy);
            const bool own = tile == caster_tile;
            // For tile picks the caster's own tile goes into neither list.
            if (!unit && own)
                continue;
            bool ok = true;
            if (filters.require_visible && !own) {
                // Only the tiles strictly between the two ends can block.
                walk_line(caster_tile, tile, [&](IVec2 t) {
                    if (t != caster_tile && t != tile && is_tile_occupied(targeting, tracker, t.x, t.y))
                        ok = false;
                    // Answering `ok` ends the walk at the first blocker.
                    return ok;
                });
            }
            const auto here = tracker.entities_at(tile.x, tile.y);
            // Tile picks are judged by what is recorded on the tile and ignore factions; unit
            // picks need somebody there and ignore the two tile flags.
            if (ok && !unit) {
                if (filters.require_walkable_tile &&
                    (is_tile_occupied(targeting, tracker, tile.x, tile.y) || !here.empty()))
                    ok = false;
                if (filters.require_empty_tile && !here.empty())
                    ok = false;
            } else if (ok) {
                // One matching entity is enough to accept a tile that holds several.
                if (here.empty())
                    ok = false;
                else if (!filters.allowed_factions.empty())
                    ok = std::ranges::any_of(here, [&](Entity e) {
                        return std::ranges::any_of(filters.allowed_factions, [&](FactionTargetRule rule) {
                            return rule_matches(targeting, rule, caster, e);
                        });
                    });
            }
            // A rejected own tile is dropped instead of being shown as not pickable.
            if (ok)
                out.valid.push_back(tile);
            else if (!own)
                out.invalid.push_back(tile);
        }
    }

    if (unit) {
        // Widen to whole bodies: every tile of anything standing on a valid tile can be clicked.
        std::unordered_set<IVec2, TileHash> seen(out.valid.begin(), out.valid.end());
        // Entities already widened, so a body covering several valid tiles is expanded once.
        std::unordered_set<Entity> bodies;
        // The count is fixed before tiles are appended. Otherwise the loop would reach the added
        // tiles and spread on to other entities standing there. Indexing also stays correct when
        // `push_back` reallocates the vector.
        const std::size_t picked = out.valid.size();
        for (std::size_t i = 0; i < picked; ++i)
            for (Entity e : tracker.entities_at(out.valid[i].x, out.valid[i].y)) {
                if (!bodies.insert(e).second)
                    continue;
                // Added tiles may lie outside the range: a body with one cell at the last distance
                // in reach brings its farther cells along.
                for (const auto& cell : tracker.cells_of(e))
                    if (seen.insert(IVec2{cell.x, cell.y}).second)
                        out.valid.push_back(IVec2{cell.x, cell.y});
            }
        // A tile rejected by itself, for instance for lack of sight, may belong to a body accepted
        // through another tile. Removing it here keeps the two lists disjoint.
        std::erase_if(out.invalid, [&](const IVec2& t) { return seen.contains(t); });
    }
    return out;
}

} // namespace duskmere::gameplay::abilities::targeting_managers
