#include "src/interface/inventory_screen/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/inventory_screen/closing.hpp"
#include "src/interface/inventory_screen/screen.hpp"

namespace duskmere::interface::inventory_screen {

void plugin(engine::app::App& app) {
    app.add_message<UseItemFromInventory>();
    app.init_resource<InventoryListState>();
    app.add_observer(&attach_inventory_hover_observers);
    // A key press and the rebuild it causes land in the same frame.
    app.add_systems(engine::app::Update,
                    engine::app::systems(&show_inventory_screen, &close_on_escape,
                                         engine::app::chain(&navigate_inventory, &rebuild_list),
                                         &scroll_inventory_list)
                        .run_if(&gameplay::mode_manager::is_explore_mode));
    // In PostUpdate, after the toggle, Escape and the other closings of Update: the screen is gone
    // when the frame that closed it ends, so a press in the next frame reaches the map.
    app.add_systems(engine::app::PostUpdate, &close_inventory_screen);
    app.add_systems(engine::app::Update, &close_on_transfer_open);
}

} // namespace duskmere::interface::inventory_screen
