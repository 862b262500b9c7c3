/*
 * Works out where a caster would end up and whether that tile is blocked. The action's mode picks
 * the destination, and one check after the switch then judges it for the modes that get that far.
 * The line mode also appends the tiles and entities it passed to the execution context. That
 * happens before the check, so the context can hold a new path even when the move is then refused.
 */
#include "src/gameplay/abilities/action_execution/movement.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/reflect.hpp"

namespace duskmere::gameplay::abilities::action_execution::movement {

using actions::CasterMoveMode;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::action_execution::movement";

// Takes 64 bits so that callers can pass the difference of two i32 coordinates, which may not fit
// in 32.
std::int32_t sign(std::int64_t v) {
    return (v > 0) - (v < 0);
}

} // namespace

std::vector<IVec2> walk_line(const targeting_managers::TargetingManager& targeting,
                             const norrick_gridcore::tracking::GridTracker& grid, IVec2 start, IVec2 offset,
                             std::uint32_t count, bool stop_on_occupied) {
    std::vector<IVec2> out;
    const std::int32_t sx = sign(offset.x), sy = sign(offset.y);
    // The cap bounds the loop however large the distance in the ability data is.
    const auto n = static_cast<std::int64_t>(std::min(count, targeting_managers::MAX_SHAPE_EXTENT));
    // A zero direction would repeat the start tile on each step, so it gives an empty walk.
    if ((sx == 0 && sy == 0) || n == 0)
        return out;
    // Counting from 1 leaves the start tile out: from (2, 3) with offset (5, -2) and count 3 the
    // steps are (3, 2), (4, 1) and (5, 0).
    for (std::int64_t i = 1; i <= n; ++i) {
        // Far out in the i32 range the walk stops at the edge instead of wrapping round.
        const std::int64_t x = std::int64_t{start.x} + i * sx, y = std::int64_t{start.y} + i * sy;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            break;
        const IVec2 tile{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        if (stop_on_occupied && targeting_managers::is_tile_occupied(targeting, grid, tile.x, tile.y))
            break;
        out.push_back(tile);
    }
    return out;
}

std::expected<CasterMovePlan, std::string>
MovementHandler::resolve_caster_move(components::AbilityExecutionContext& context, Entity caster,
                                     IVec2 caster_tile, const actions::MoveCasterAction& action) const {
    IVec2 to = caster_tile;
    switch (action.mode) {
    case CasterMoveMode::TowardTarget:
        return std::unexpected(std::string("No target for TowardTarget movement"));
    case CasterMoveMode::AlongAbilityLine: {
        if (!context.instance_id || !context.selected_tile)
            return std::unexpected(std::string("No direction for AlongAbilityLine movement"));
        // The signs reduce the selection to one of eight directions, so the line need not pass
        // through the selected tile: from (4, 4), selecting (9, 5) walks diagonally by (1, 1).
        // Selecting the caster's own tile gives no direction and an empty walk.
        const IVec2 offset{sign(std::int64_t{context.selected_tile->x} - caster_tile.x),
                           sign(std::int64_t{context.selected_tile->y} - caster_tile.y)};
        const std::vector<IVec2> walked =
            walk_line(targeting, *grid, caster_tile, offset, action.max_distance, action.stop_on_collision);
        std::vector<Entity> met;
        for (IVec2 tile : walked)
            if (auto it = grid->cell_entities.find({tile.x, tile.y}); it != grid->cell_entities.end())
                met.insert(met.end(), it->second.begin(), it->second.end());
        // `std::unique` drops only neighbouring duplicates, hence the sort. An entity covering
        // several walked tiles is then recorded once for this action, in entity order and not in
        // the order met.
        std::ranges::sort(met);
        met.erase(std::unique(met.begin(), met.end()), met.end());
        context.traversed_tiles.insert(context.traversed_tiles.end(), walked.begin(), walked.end());
        context.traversed_entities.insert(context.traversed_entities.end(), met.begin(), met.end());
        // With an empty walk the destination stays the caster's own tile, which still goes through
        // the check below.
        if (!walked.empty())
            to = walked.back();
        break;
    }
    case CasterMoveMode::ToSelectedTile:
        // A missing selection is not an error in this mode; the destination stays the caster's own
        // tile.
        if (context.selected_tile)
            to = *context.selected_tile;
        break;
    case CasterMoveMode::DashPattern:
        break;
    }
    // Without `stop_on_collision` a blocked destination still yields a plan, with `blocked` set
    // for the caller to act on.
    const bool blocked = !targeting_managers::is_tile_empty(targeting, *grid, to.x, to.y);
    if (blocked && action.stop_on_collision)
        return std::unexpected(
            fmt::format("Destination {} is not walkable", engine::reflect::debug_text(to)));
    engine::log::info(LOG_TARGET, "Moving caster {} from {} to {}", caster,
                      engine::reflect::debug_text(caster_tile), engine::reflect::debug_text(to));
    return CasterMovePlan{caster, caster_tile, to, blocked};
}

} // namespace duskmere::gameplay::abilities::action_execution::movement
