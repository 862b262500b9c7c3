/*
 * Places the summons of one spawn action. The action's location gives candidate tiles, its
 * placement rule picks those whose whole footprint is free, and each pick is built as a hazard or
 * an actor from the template. `selected_tile` and `affected_tiles` must be filled in the context
 * beforehand, and the new entities are appended to it for later actions. Building goes through
 * queued commands, so the picks of one action have to be checked against each other as well as
 * against the grid.
 */
#include "src/gameplay/abilities/action_execution/spawning.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/log/log.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"
#include "src/graphics/lighting/flash.hpp"
#include "src/graphics/vfx/vfx.hpp"
#include "src/spawning/templates.hpp"
#include "src/world/interaction/navigation.hpp"

namespace duskmere::gameplay::abilities::action_execution::spawning {

using actions::SpawnLocation;
using actions::SpawnPlacementRule;
using actions::SpawnTeamRule;
using duskmere::spawning::template_file::SpawnTemplateFile;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::gameplay::abilities::action_execution::spawning";

// A tile `d` away from `at`, or nothing where that leaves the i32 range.
std::optional<IVec2> offset(IVec2 at, std::int64_t dx, std::int64_t dy) {
    // The sum is made in 64 bits so that leaving the range is noticed: x = 2147483647 with dx = 1
    // gives nothing instead of wrapping to the far side.
    const std::int64_t x = at.x + dx, y = at.y + dy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return std::nullopt;
    return IVec2{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Caps both the template size and the search radius, so large numbers in the data cannot make the
// footprint or the search grow without limit.
std::uint32_t clamp_extent(std::uint32_t n) {
    return std::min(n, targeting_managers::MAX_SHAPE_EXTENT);
}

// The square a summon of `size` tiles covers with its corner on `tile`.
norrick_gridcore::components::GridArea summon_footprint(IVec2 tile, std::uint32_t size) {
    return gameplay::movement::bodies::square_at(tile.x, tile.y, clamp_extent(size));
}

} // namespace

std::optional<Faction> spawn_faction(std::optional<Faction> caster_faction, bool caster_is_player,
                                     SpawnTeamRule rule) {
    // A caster without a faction is given a side first, Ally for a player and Enemy otherwise, so
    // that inheriting and opposing have something to work from. An empty result stands for
    // neutral.
    const Faction side = caster_faction.value_or(caster_is_player ? Faction::Ally : Faction::Enemy);
    switch (rule) {
    case SpawnTeamRule::InheritCaster:
        return side;
    case SpawnTeamRule::Neutral:
        return std::nullopt;
    case SpawnTeamRule::Opposing:
        return side == Faction::Ally ? Faction::Enemy : Faction::Ally;
    }
    return std::nullopt;
}

// Null covers two cases, an id without a handle and a handle whose template is not in the store;
// `spawn_entities` tests the handle itself to tell them apart.
const SpawnTemplateFile* SpawningHandler::find_template(std::string_view id) const {
    auto handle = assets->try_get_spawn_template_file(id);
    return handle ? templates->get(*handle) : nullptr;
}

bool SpawningHandler::is_footprint_free(IVec2 anchor, std::uint32_t size) const {
    // Without an active level no tile is free, so no rule can pick one.
    if (!map.active_level())
        return false;
    const world::interaction::navigation::NavigationMap nav(map);
    const auto footprint = summon_footprint(anchor, size);
    // The whole footprint must lie on floor and hold nothing, not just its anchor. The navigation
    // grids are optional, and null is passed when there are none.
    return nav.has_level() &&
           gameplay::movement::bodies::on_floor(nav, nav_grids ? &nav_grids->get() : nullptr, footprint) &&
           gameplay::movement::bodies::holds_nothing(*grid, footprint);
}

std::expected<std::vector<Entity>, std::string>
SpawningHandler::spawn_entities(components::AbilityExecutionContext& context, Entity caster,
                                const actions::SpawnEntityAction& action, IVec2 caster_tile) {
    std::vector<Entity> spawned;
    // Asks for the handle rather than the template. An unknown name ends here with an empty list
    // and no error, while a known template that is not loaded goes on through placement, including
    // its possible failure, and is reported per tile below.
    if (!assets->try_get_spawn_template_file(action.prefab)) {
        // Ability data naming a template that does not exist spawns nothing rather than stop the game.
        engine::log::error(LOG_TARGET, "Failed to spawn entity: unknown template '{}'", action.prefab);
        return spawned;
    }
    const SpawnTemplateFile* tmpl = find_template(action.prefab);

    std::vector<IVec2> candidates;
    switch (action.spawn_on) {
    case SpawnLocation::TargetTile:
    case SpawnLocation::SelectedTile:
        // Without a selection the candidates stay empty, which is an error only under
        // `FailIfNoValidTile`.
        if (context.selected_tile)
            candidates.push_back(*context.selected_tile);
        break;
    case SpawnLocation::AffectedTiles:
        candidates = context.affected_tiles;
        break;
    case SpawnLocation::AdjacentToCaster:
        // Runs row by row, so around (5, 5) the order starts (4, 4), (5, 4), (6, 4), (4, 5). The
        // order matters: the rules that look at one candidate or stop at the first free one favour
        // the front of the list.
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    if (auto tile = offset(caster_tile, dx, dy))
                        candidates.push_back(*tile);
        break;
    }

    // A template that is not loaded, or one with size 0, counts as one tile, so the footprint
    // tests have something to examine.
    const std::uint32_t size = tmpl ? std::max<std::uint32_t>(tmpl->size, 1) : 1;
    std::vector<IVec2> chosen;
    // Free of the bodies on the grid and of the summons chosen before it in this action, which the
    // grid only learns of once they stand.
    auto free = [&](IVec2 tile) {
        return is_footprint_free(tile, size) && std::ranges::none_of(chosen, [&](IVec2 other) {
                   return gameplay::movement::bodies::overlap(summon_footprint(tile, size),
                                                              summon_footprint(other, size));
               });
    };
    std::visit(
        [&](const auto& rule) {
            using R = std::decay_t<decltype(rule)>;
            // Looks at the first candidate alone; the others are not tried when it is taken.
            if constexpr (std::is_same_v<R, SpawnPlacementRule::ExactTileOnly>) {
                if (!candidates.empty() && free(candidates.front()))
                    chosen.push_back(candidates.front());
            } else if constexpr (std::is_same_v<R, SpawnPlacementRule::NearestValidTile>) {
                if (candidates.empty())
                    return;
                const IVec2 base = candidates.front();
                if (free(base)) {
                    chosen.push_back(base);
                    return;
                }
                const std::int64_t radius = clamp_extent(rule.max_radius);
                // Searches square rings outward from the first candidate, so a free tile in a
                // nearer ring wins over one further out. A radius of 0 leaves only the base tile
                // tried above.
                for (std::int64_t d = 1; d <= radius; ++d) {
                    std::optional<IVec2> best;
                    std::int64_t best_sum = 0;
                    for (std::int64_t dy = -d; dy <= d; ++dy)
                        for (std::int64_t dx = -d; dx <= d; ++dx) {
                            // Skips the inside of the square, which earlier rings have covered: at
                            // d = 2, 16 of the 25 offsets remain.
                            if (std::max(std::llabs(dx), std::llabs(dy)) != d)
                                continue;
                            const auto tile = offset(base, dx, dy);
                            const std::int64_t sum = std::llabs(dx) + std::llabs(dy);
                            // Within a ring the smaller |dx| + |dy| wins, so at d = 1 a free (0,
                            // -1) with sum 1 replaces (-1, -1) with sum 2. The strict comparison
                            // keeps the first tile found on a tie. `free` is tested last, so tiles
                            // that cannot win skip the footprint checks.
                            if (tile && (!best || sum < best_sum) && free(*tile)) {
                                best = tile;
                                best_sum = sum;
                            }
                        }
                    if (best) {
                        chosen.push_back(*best);
                        return;
                    }
                }
            } else if constexpr (std::is_same_v<R, SpawnPlacementRule::AnyAffectedTile>) {
                // Takes as many candidates as fit, in list order. With size 2 and open floor,
                // candidates (0, 0), (1, 0) and (2, 0) give summons at the first and third,
                // because the second overlaps the first.
                for (IVec2 tile : candidates)
                    if (free(tile))
                        chosen.push_back(tile);
            } else {
                // The remaining rules, `FailIfNoValidTile` among them, take the first free
                // candidate.
                for (IVec2 tile : candidates)
                    if (free(tile)) {
                        chosen.push_back(tile);
                        return;
                    }
            }
        },
        action.placement_rule.value);
    // Under the other rules finding no tile is a success with an empty list. This return comes
    // before anything is built or recorded.
    if (chosen.empty() &&
        std::holds_alternative<SpawnPlacementRule::FailIfNoValidTile>(action.placement_rule.value))
        return std::unexpected(std::string("No valid tiles for spawning"));

    std::optional<Faction> caster_faction;
    if (auto f = factions.get(caster))
        caster_faction = *f;
    const std::optional<Faction> faction =
        spawn_faction(caster_faction, players.contains(caster), action.team_rule);

    for (IVec2 tile : chosen) {
        if (!tmpl) {
            engine::log::warn(LOG_TARGET, "Template '{}' is not loaded; nothing spawned at ({}, {})",
                              action.prefab, tile.x, tile.y);
            continue;
        }
        const Entity e = spawn_summoned_entity(*tmpl, tile, faction, action.duration, caster);
        // The placeholder means no entity was built, so it must not reach the context, where later
        // actions would take it for a real one.
        if (e != Entity::PLACEHOLDER)
            spawned.push_back(e);
    }
    // Appended rather than assigned, so entities recorded by earlier actions stay in the list.
    context.spawned_entities.insert(context.spawned_entities.end(), spawned.begin(), spawned.end());
    return spawned;
}

Entity SpawningHandler::spawn_summoned_entity(const SpawnTemplateFile& tmpl, IVec2 tile,
                                              std::optional<Faction> faction,
                                              std::optional<std::uint32_t> duration, Entity caster) {
    namespace templates = duskmere::spawning::templates;
    std::optional<engine::ecs::Transform> transform;
    // The transform depends on an active level. Placement already demands one, but a direct call
    // may come without it, and then the entity gets no transform and no flash.
    if (map.active_level())
        transform = templates::tile_transform(tile.x, tile.y);

    // A hazard returns before the actor options, so the faction, tint, `SummonedBy`, scale-in and
    // flash below do not apply to it. A missing duration becomes 1 here, whereas an actor's
    // lifetime is left unset.
    if (tmpl.hazard)
        return templates::build_template_hazard(commands, assets.get(), tile.x, tile.y, transform, tmpl,
                                                *tmpl.hazard, caster, duration.value_or(1));

    templates::TemplateActorOptions options;
    options.transform = transform;
    options.summon_lifetime = duration;
    options.tint = engine::render::Color::srgb(SUMMON_TINT[0], SUMMON_TINT[1], SUMMON_TINT[2]);
    options.join_combat = true;
    options.faction = faction;
    const Entity e = templates::build_template_actor(commands, assets.get(), tile.x, tile.y, options, tmpl);
    // Must come before the inserts below, which need a real entity.
    if (e == Entity::PLACEHOLDER)
        return e;
    commands.entity(e).insert(templates::SummonedBy{caster});
    graphics::vfx::scale_in_tween(commands, e, SUMMON_OPACITY);
    if (transform)
        graphics::lighting::spawn_light_flash(commands, transform->translation,
                                              3.0f * static_cast<float>(norrick_gridcore::TILE_SIZE.load()));
    return e;
}

} // namespace duskmere::gameplay::abilities::action_execution::spawning
