#pragma once
// Building the active level from the level project: tile sprites under one root, transition areas,
// the player's start, the template instances and the entity groups.
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/components.hpp"
#include "src/assets/setup.hpp"
#include "src/world/definitions.hpp"
#include "src/world/groups.hpp"

#include <optional>

namespace duskmere::world::spawning {

void spawn_level(engine::ecs::Commands commands, engine::ldtk::MapQuery map,
                 engine::ecs::Res<engine::ldtk::ActiveLevel> active,
                 std::optional<engine::ecs::Res<definitions::TargetSpawn>> target_spawn,
                 engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<definitions::LevelRoot>> roots,
                 engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<definitions::LevelLinked>> linked,
                 engine::ecs::ResMut<groups::EntityGroups> groups);

// The grid rectangle of a transition entity from its pixel rectangle (top-left corner, rows of
// pixels counted down) in a level `level_px_hei` pixels high; nothing when `px` lacks a coordinate.
std::optional<norrick_gridcore::components::GridArea> transition_rect(const engine::ldtk::EntityInstance& entity,
                                                                      std::int32_t level_px_hei);

// An entity's cell from its "__grid" list: (x, y) when it holds two values, else (0, 0).
engine::math::IVec2 entity_cell(const engine::ldtk::EntityInstance& entity);

} // namespace duskmere::world::spawning
