#include "src/interface/transfer_screen/plugin.hpp"

#include "engine/app/app.hpp"
#include "src/gameplay/interaction/targeting.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/transfer_screen/screen.hpp"

namespace duskmere::interface::transfer_screen {

void plugin(engine::app::App& app) {
    app.add_message<TakeFromContainer>();
    app.add_message<TakeAllFromContainer>();
    app.add_message<TakeCoinsFromContainer>();
    app.add_message<ContainerRowClicked>();
    app.init_resource<TransferListState>();
    app.add_observer(&attach_transfer_hover_observers);
    // One chain: the keys and clicks write the takes, the takes change the stores, and the screen
    // is built and rebuilt from what they left, all in the same frame. E is also the interact key:
    // the chain runs after the interaction dispatch, so the press that empties a bag and closes the
    // screen is not taken for an interaction with the next target once the screen is gone.
    app.add_systems(engine::app::Update,
                    engine::app::chain(&handle_open_messages, &check_container_alive, &close_on_escape,
                                       &navigate_transfer, &handle_key_e, &handle_key_r,
                                       &handle_container_row_clicks, &handle_take_one, &handle_take_coins,
                                       &handle_take_all, &show_transfer_screen, &rebuild_transfer_lists,
                                       &scroll_transfer_lists)
                        .run_if(&gameplay::mode_manager::is_explore_mode)
                        .after(&gameplay::interaction::dispatch_interaction));
    // After every system that may close the screen in Update: a closed screen is gone when its frame
    // ends, so a press in the next frame reaches the map, not a panel that is still there.
    app.add_systems(engine::app::PostUpdate, &close_transfer_screen);
}

} // namespace duskmere::interface::transfer_screen
