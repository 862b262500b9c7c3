#pragma once
// Explore-mode walking: a held direction targets the tile one step ahead every frame; a pointer
// press targets the pressed tile.
#include "engine/ecs/ecs.hpp"
#include "engine/input/actions/action_state.hpp"
#include "engine/math/vec.hpp"
#include "engine/picking/events.hpp"
#include "engine/ui/node.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/explore_mode/events.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/system/camera/unproject.hpp"

#include <cstdint>
#include <optional>

namespace engine::app {
class App;
}

namespace duskmere::gameplay::explore_mode {

using engine::ecs::Entity;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;

// A whole step per axis: 0 within the dead zone (|v| <= 0.002) or for NaN, else the sign.
std::int32_t axis_step(float value);

// The tile under a world position: floor of position / tile size, saturated to 32 bits (NaN gives 0).
IVec2 tile_at(engine::math::Vec2 world, float tile_size);

void handle_action_input(
    engine::ecs::Query<Entity, const GridArea&,
                       const engine::input::ActionState<actors::controls::AdventureAction>&,
                       const movement::processing::MovementTarget*, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>>
        players,
    engine::ecs::Commands commands);

// The players a pointer press may move (with Player, without Defeated).
using PressablePlayers = engine::ecs::Query<Entity, const GridArea&, engine::ecs::With<actors::tags::Player>,
                                            engine::ecs::Without<combat_mode::combat_resolution::Defeated>>;

// What a press at `world` (none when it could not be unprojected) does: the player and the tile to
// walk to, or nothing.
std::optional<std::pair<Entity, IVec2>>
press_target(const mode_manager::GameplayMode* mode,
             const items::interaction::InventoryScreenState* inventory,
             const items::interaction::TransferScreenState* transfer, const PressablePlayers& players,
             std::optional<engine::math::Vec2> world);

// A press of any button on the map walks the player to the pressed tile. Presses on interface
// nodes are the interface's, and a press is handled once, where it hit, not at every ancestor it
// bubbles through.
void handle_mouse_input(engine::ecs::On<engine::picking::Pointer<engine::picking::Press>> press,
                        std::optional<engine::ecs::Res<mode_manager::GameplayMode>> mode,
                        std::optional<engine::ecs::Res<items::interaction::InventoryScreenState>> inventory,
                        std::optional<engine::ecs::Res<items::interaction::TransferScreenState>> transfer,
                        PressablePlayers players,
                        engine::ecs::Query<Entity, engine::ecs::With<engine::ui::Node>> ui_nodes,
                        system::camera::UnprojectManager unproject, engine::ecs::Commands commands);

// While the inventory or the transfer screen is open in explore mode the player does not walk: a
// walk under way ends with the step in progress, on its tile.
void halt_walk_while_screen_open(
    std::optional<engine::ecs::Res<mode_manager::GameplayMode>> mode,
    std::optional<engine::ecs::Res<items::interaction::InventoryScreenState>> inventory,
    std::optional<engine::ecs::Res<items::interaction::TransferScreenState>> transfer,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Or<engine::ecs::With<movement::processing::MovementTarget>,
                                       engine::ecs::With<movement::processing::MovementPath>>>
        walkers,
    engine::ecs::Commands commands);

void translate_movement_events(
    engine::ecs::MessageReader<movement::processing::MovementSegmentCompleted> segments,
    engine::ecs::MessageReader<movement::processing::MovementReached> reached,
    engine::ecs::MessageWriter<MovedToTile> moved, engine::ecs::MessageWriter<MovementCompleted> completed);

void plugin(engine::app::App& app);

} // namespace duskmere::gameplay::explore_mode
