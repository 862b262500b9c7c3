/*
 * Opens and closes the item screens by writing two resources: the inventory's open flag and the
 * transfer screen's container. Input toggles the inventory in explore mode, a change to combat
 * clears both, and leaving the in-game state clears whatever is still set. A set container blocks
 * the toggle, so the key does not open the inventory over the transfer screen.
 */
#include "src/gameplay/items/screen_state.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::items::interaction {

using actors::controls::AdventureAction;
using engine::ecs::Query;
using engine::ecs::Res;
using engine::ecs::ResMut;

void handle_inventory_toggle(Res<TransferScreenState> transfer, ResMut<InventoryScreenState> inventory,
                             Query<const engine::input::ActionState<AdventureAction>&,
                                   engine::ecs::Without<combat_mode::combat_resolution::Defeated>>
                                 actions) {
    if (transfer->container)
        return;
    // A second match returns before anything is toggled, so a null after the loop means that no
    // action state matched.
    const engine::input::ActionState<AdventureAction>* state = nullptr;
    for (const auto& a : actions) {
        if (state)
            return;
        state = &a;
    }
    if (!state || !state->just_pressed(AdventureAction::OpenInventory))
        return;
    inventory->open = !inventory.get().open;
}

void force_close_screens_on_combat(Res<mode_manager::GameplayMode> mode,
                                   ResMut<InventoryScreenState> inventory,
                                   ResMut<TransferScreenState> transfer) {
    // The change check limits the closing to the switch into combat; without it both states would
    // be written on every update while combat lasts.
    if (!mode.is_changed() || mode->value != mode_manager::GameplayModeKind::Combat)
        return;
    inventory->open = false;
    transfer->container.reset();
}

void reset_screens_on_exit(ResMut<InventoryScreenState> inventory, ResMut<TransferScreenState> transfer) {
    // Looks before writing, so a screen that is already closed is not written to.
    if (inventory.get().open)
        inventory->open = false;
    if (transfer.get().container)
        transfer->container.reset();
}

void ItemInteractionPlugin::build(engine::app::App& app) {
    app.add_message<OpenTransferScreen>();
    app.init_resource<TransferScreenState>();
    app.init_resource<InventoryScreenState>();
    app.add_systems(engine::app::Update, engine::app::SystemConfigs(&handle_inventory_toggle)
                                             .run_if(engine::app::Condition(&mode_manager::is_explore_mode)));
    app.add_systems(engine::app::Update, &force_close_screens_on_combat);
    app.add_systems(engine::app::OnExit(system::state::GameState::InGame), &reset_screens_on_exit);
}

} // namespace duskmere::gameplay::items::interaction
