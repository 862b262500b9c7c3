#pragma once
// The inventory screen's own closing rules; its plugin registers them.
#include "engine/ecs/ecs.hpp"
#include "src/actors/controls.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/interface/inventory_screen/marker.hpp"

namespace duskmere::interface::inventory_screen {

// The close action (Escape, the pad's East button) closes the inventory, but only once the screen is
// on display (explore mode).
void close_on_escape(actors::controls::AdventureActions actions,
                     engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
                     engine::ecs::ResMut<gameplay::items::interaction::InventoryScreenState> inventory);

// The transfer screen opening closes the inventory (any mode).
void close_on_transfer_open(
    engine::ecs::Res<gameplay::items::interaction::TransferScreenState> transfer,
    engine::ecs::ResMut<gameplay::items::interaction::InventoryScreenState> inventory);

} // namespace duskmere::interface::inventory_screen
