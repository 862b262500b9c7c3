#include "src/interface/inventory_screen/closing.hpp"

namespace duskmere::interface::inventory_screen {

using gameplay::items::interaction::InventoryScreenState;
using gameplay::items::interaction::TransferScreenState;

void close_on_escape(engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                     engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
                     engine::ecs::ResMut<InventoryScreenState> inventory) {
    if (screens.is_empty() || !keys->just_pressed(engine::input::KeyCode::Escape))
        return;
    inventory->open = false;
}

void close_on_transfer_open(engine::ecs::Res<TransferScreenState> transfer,
                            engine::ecs::ResMut<InventoryScreenState> inventory) {
    if (transfer.is_changed() && transfer->container)
        inventory->open = false;
}

} // namespace duskmere::interface::inventory_screen
