#pragma once
// Building the active level from the level project: tile sprites under one root, transition areas,
// the player's start, the template instances and the entity groups.
#include "engine/ecs/ecs.hpp"
#include "engine/ldtk/plugin.hpp"
#include "libs/gridcore/components.hpp"
#include "src/assets/setup.hpp"
#include "src/world/definitions.hpp"
#include "src/world/groups.hpp"

#include <cstdint>
#include <optional>
#include <vector>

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

// How high each tile of a layer sits in its stack, in tile order: one above the highest earlier tile
// its square overlaps as the game draws it (a square of `tile_px`, the tileset's tile size, on
// cells `cell_size` apart), so that a later tile is drawn over an earlier one as in the editor.
// Tiles that do not overlap, touching ones included, may share a level. The time grows as n log n
// in the layer's n tiles, wherever they lie.
std::vector<std::uint32_t> stack_levels(const engine::ldtk::Layer& layer, std::int32_t tile_px,
                                        std::uint32_t cell_size);

// The depth of stack level `level` of `level_count` in a layer drawn at depth z, under the next
// layer at next_z: the floats between the two are spread over the levels, so the order is exact
// while there are as many floats as levels (about 2,600 between layers at depth 50, 320 at depth
// 350); deeper levels share the last float below next_z.
float stack_depth(float z, float next_z, std::uint32_t level, std::uint64_t level_count);

// An entity's cell from its "__grid" list: (x, y) when it holds two values, else (0, 0).
engine::math::IVec2 entity_cell(const engine::ldtk::EntityInstance& entity);

} // namespace duskmere::world::spawning
