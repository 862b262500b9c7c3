#pragma once
// The `SpawnEntity` action: where summons and hazards go, on which side they fight, and the
// entities themselves, built from spawn templates and recorded for the later actions of the phase.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/actions.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/gameplay/movement/nav_grids.hpp"
#include "src/spawning/template_file.hpp"

namespace duskmere::gameplay::abilities::action_execution::spawning {

using actors::faction::Faction;
using engine::ecs::Entity;
using engine::math::IVec2;

// The sprite colour of summoned creatures.
inline constexpr float SUMMON_TINT[3] = {0.55f, 0.7f, 1.0f};
// How opaque a summon ends its scale-in.
inline constexpr float SUMMON_OPACITY = 0.85f;

// The faction summons get: none for a neutral rule. A caster without a faction counts as an ally
// when it is the player and as an enemy otherwise.
std::optional<Faction> spawn_faction(std::optional<Faction> caster_faction, bool caster_is_player,
                                     actions::SpawnTeamRule rule);

struct SpawningHandler {
    engine::ecs::Commands commands;
    engine::ecs::Res<assets::setup::AssetHandles> assets;
    engine::ecs::Res<engine::asset::Assets<duskmere::spawning::template_file::SpawnTemplateFile>> templates;
    engine::ecs::Res<norrick_gridcore::tracking::GridTracker> grid;
    engine::ldtk::MapQuery map;
    // Absent before the movement plugin builds them; larger footprints then need every tile walkable.
    std::optional<engine::ecs::Res<gameplay::movement::nav_grids::FootprintNavGrids>> nav_grids;
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players;
    engine::ecs::Query<const Faction&> factions;

    // Chooses the tiles by the action's location and placement rules and spawns one entity on each,
    // appending them to the context's spawned entities (and answering the same list). Fails only for
    // `FailIfNoValidTile` without a free tile.
    std::expected<std::vector<Entity>, std::string>
    spawn_entities(components::AbilityExecutionContext& context, Entity caster,
                   const actions::SpawnEntityAction& action, IVec2 caster_tile);

    // The template registered and loaded under `id`, or null.
    const duskmere::spawning::template_file::SpawnTemplateFile* find_template(std::string_view id) const;
    // Every tile of the square footprint lies on the active level and is walkable, and holds nothing
    // the grid tracks (movement::bodies::holds_nothing), not even a chest or a corpse. Without an
    // active level nothing is free.
    bool is_footprint_free(IVec2 anchor, std::uint32_t size) const;
    // One summon or hazard at `tile`; the placeholder when nothing could be built.
    Entity spawn_summoned_entity(const duskmere::spawning::template_file::SpawnTemplateFile& tmpl, IVec2 tile,
                                 std::optional<Faction> faction, std::optional<std::uint32_t> duration,
                                 Entity caster);
};
ENGINE_SYSTEM_PARAM(SpawningHandler, commands, assets, templates, grid, map, nav_grids, players, factions)

} // namespace duskmere::gameplay::abilities::action_execution::spawning
