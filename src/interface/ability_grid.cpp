#include "src/interface/ability_grid.hpp"

#include "engine/app/app.hpp"
#include "src/interface/ability_grid/systems.hpp"
#include "src/interface/combat_bar_tint.hpp"
#include "src/system/state.hpp"

namespace duskmere::interface::ability_grid {

void plugin(engine::app::App& app) {
    app.init_resource<OpenAbilityGrid>();
    app.add_message<SelectAbilityEvent>();
    app.add_message<CloseAbilityGrid>();
    // The close follows the rebuild so that a grid opened and closed in one frame is really gone:
    // unordered, the close would not see the root the rebuild has only queued.
    app.add_systems(
        engine::app::Update,
        engine::app::systems(&rebuild_ability_grid, &close_grid_on_selection, &close_grid_on_cancel,
                             &close_grid_on_combat_exit, &close_grid_when_the_turn_passes,
                             engine::app::SystemConfigs(&close_ability_grid).after(&rebuild_ability_grid),
                             &combat_actions::update_combat_bar_castability));
    app.add_observer(&fade_grid_out);
    app.add_systems(engine::app::OnExit(system::state::GameState::InGame), &clear_ability_grid_on_exit);
}

} // namespace duskmere::interface::ability_grid
