/*
 * Both rules only clear the shared `open` flag; the entities stay until close_inventory_screen
 * sees it in PostUpdate of the same frame.
 */
#include "src/interface/inventory_screen/closing.hpp"

namespace duskmere::interface::inventory_screen {

using gameplay::items::interaction::InventoryScreenState;
using gameplay::items::interaction::TransferScreenState;

void close_on_escape(actors::controls::AdventureActions actions,
                     engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
                     engine::ecs::ResMut<InventoryScreenState> inventory) {
    if (screens.is_empty() ||
        !actors::controls::adventure_just_pressed(actions, actors::controls::AdventureAction::CloseScreen))
        return;
    inventory->open = false;
}

void close_on_transfer_open(engine::ecs::Res<TransferScreenState> transfer,
                            engine::ecs::ResMut<InventoryScreenState> inventory) {
    // The change test lets the rule act when the transfer state was touched, not in each frame a
    // container stays set.
    if (transfer.is_changed() && transfer->container)
        inventory->open = false;
}

} // namespace duskmere::interface::inventory_screen
