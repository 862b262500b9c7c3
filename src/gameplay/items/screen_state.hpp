#pragma once
// Whether the inventory screen or the transfer screen (on a container) is wanted open, and the rules
// that open and close them. Explore-mode input stands still while either is.
#include "engine/ecs/ecs.hpp"
#include "engine/input/actions/action_state.hpp"
#include "src/actors/controls.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

#include <optional>

namespace engine::app {
class App;
}

namespace duskmere::gameplay::combat_mode::combat_resolution {
struct Defeated;
}

namespace duskmere::gameplay::items::interaction {

struct InventoryScreenState {
    bool open = false;
};

struct TransferScreenState {
    std::optional<engine::ecs::Entity> container;
};

// Asks for the transfer screen on a container; the transfer screen sets `TransferScreenState`.
struct OpenTransferScreen {
    engine::ecs::Entity container;
};

// Neither screen is open. A resource that is not there counts as a closed screen.
inline bool no_screen_open(std::optional<engine::ecs::Res<InventoryScreenState>> inventory,
                           std::optional<engine::ecs::Res<TransferScreenState>> transfer) {
    return !(inventory && inventory->get().open) && !(transfer && transfer->get().container);
}

// The open-inventory action opens a closed inventory and closes an open one; not while the transfer
// screen is up, and only with exactly one explore action state. A defeated hero's input does nothing:
// over the death screen the inventory stays shut.
void handle_inventory_toggle(
    engine::ecs::Res<TransferScreenState> transfer, engine::ecs::ResMut<InventoryScreenState> inventory,
    engine::ecs::Query<const engine::input::ActionState<actors::controls::AdventureAction>&,
                       engine::ecs::Without<combat_mode::combat_resolution::Defeated>>
        actions);

// No screen stays open in combat. Both states are written whenever the mode turns to combat.
void force_close_screens_on_combat(engine::ecs::Res<mode_manager::GameplayMode> mode,
                                   engine::ecs::ResMut<InventoryScreenState> inventory,
                                   engine::ecs::ResMut<TransferScreenState> transfer);

// A screen left open (or a container of a level that is gone) must not come back with the next level.
void reset_screens_on_exit(engine::ecs::ResMut<InventoryScreenState> inventory,
                           engine::ecs::ResMut<TransferScreenState> transfer);

// The screen states, the transfer request and the rules above.
struct ItemInteractionPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::items::interaction
