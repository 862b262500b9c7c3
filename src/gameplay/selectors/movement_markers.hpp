#pragma once
// Movement selector sets: in combat, one marker on every tile the mover can end a move on with
// the action points it has left. Hovering a marker lights the path to it and shows its cost,
// clicking reports the path.
#include "engine/ecs/ecs.hpp"
#include "engine/picking/events.hpp"
#include "engine/render/color.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/movement/path_manager.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"

#include <cstdint>
#include <vector>

namespace duskmere::gameplay::selectors::movement {

using engine::render::Color;

inline constexpr float SET_Z = 150.0f;
// Colours by action-point cost: 0 or 1, 2, 3 and more.
Color cost_color(std::uint64_t ap_cost);
Color path_highlight_color();

// The steps a mover may take: action points times speed, a negative speed counting as none, and
// never past the 32-bit budget the reach search takes.
std::uint32_t step_budget(std::uint64_t action_points, std::int32_t speed);

// The walk from the mover's tile to `tile` through the set's reach map; empty when `tile` was not
// reached.
std::vector<IVec2> path_to(const MovementSelectorSet& set, IVec2 tile);

using Movers = engine::ecs::Query<Entity, const norrick_gridcore::components::GridArea&,
                                  const entity_stats::combat_stats::GridSpeed&,
                                  const entity_stats::combat_stats::ActionPointState&,
                                  engine::ecs::With<entity_stats::combat_stats::ActionPoints>>;

void spawn_movement_selector_set(engine::ecs::Commands commands,
                                 engine::ecs::MessageReader<SpawnMoveSelector> requests,
                                 engine::ecs::Res<assets::setup::AssetHandles> assets,
                                 gameplay::movement::path_manager::PathManager paths, Movers movers);
void despawn_player_movement_selector(
    engine::ecs::Commands commands, engine::ecs::MessageReader<combat_mode::manager::TurnEnded> turns,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players);
void log_spawn_move_selector(engine::ecs::MessageReader<SpawnMoveSelector> requests);

using SetsAndOwners = engine::ecs::Query<const MovementSelectorSet&, const SelectorTarget&>;

void on_mouse_over(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> event,
                   engine::ecs::Commands commands, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                   SetsAndOwners sets, SelectorQuery<MovementSelector> selectors,
                   engine::ecs::Query<const entity_stats::combat_stats::GridSpeed&> speeds,
                   interface::components::tools::tooltip_manager::TooltipManager tooltip);
void on_mouse_out(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> event,
                  engine::ecs::Commands commands, engine::ecs::Query<const SelectorCost&> costs,
                  SelectorQuery<MovementSelector> selectors,
                  interface::components::tools::tooltip_manager::TooltipManager tooltip);
void on_select(engine::ecs::On<engine::picking::Pointer<engine::picking::Click>> event,
               engine::ecs::Commands commands, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
               SetsAndOwners sets, engine::ecs::Query<const SelectorCost&> costs,
               SelectorQuery<MovementSelector> selectors);

} // namespace duskmere::gameplay::selectors::movement
