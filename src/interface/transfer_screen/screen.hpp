#pragma once
// The loot window: the open container's stacks and coins ("Loot") beside the player's items
// ("Inventory"), taken with E, R or a double click. Built while `TransferScreenState` names a
// container; both lists are rebuilt whenever either store or the selection changes.
#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/events.hpp"
#include "engine/picking/events.hpp"
#include "engine/ui/scroll_position.hpp"
#include "src/actors/controls.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/interface/components/tools/spawner.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/transfer_screen/stores.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}

namespace duskmere::interface::transfer_screen {

using components::tools::spawner::ComponentSpawner;
using components::tools::tooltip_manager::TooltipManager;
using components::widgets::item_list::ListRow;
using components::widgets::item_list::ListScrollBody;
using engine::ecs::Entity;
using gameplay::items::interaction::OpenTransferScreen;
using gameplay::items::interaction::TransferScreenState;
using ItemDefs = engine::asset::Assets<gameplay::items::item_def::ItemDef>;

// On the screen's root: the container it was built for.
struct TransferScreen {
    Entity container;
};
struct TransferContainerListSlot {};
struct TransferContainerListRoot {};
struct TransferPlayerListSlot {};
struct TransferPlayerListRoot {};
struct TransferFooter {};

// The loot list's selection. Rows are the container's stacks in store order, then its coins row.
struct TransferListState {
    std::vector<std::size_t> container_rows;
    std::string selected_label;
    std::size_t selected_row = 0;
    std::size_t container_item_count = 0; // stacks; a row number at or past it is the coins row
    std::uint8_t filter = 0;              // the category tab both lists show, as the inventory's
    bool operator==(const TransferListState&) const = default;
};

struct TakeFromContainer {
    Entity container;
    std::size_t entry_index = 0;
};
struct TakeAllFromContainer {
    Entity container;
};
struct TakeCoinsFromContainer {
    Entity container;
};
struct ContainerRowClicked {
    std::size_t entry_index = 0;
};

using Screens = engine::ecs::Query<Entity, engine::ecs::With<TransferScreen>>;

// The key line under the loot list.
std::string transfer_footer_text(std::string_view selected_label);

// Opening, closing and the keys.
void handle_open_messages(engine::ecs::MessageReader<OpenTransferScreen> opens,
                          engine::ecs::ResMut<TransferScreenState> state);
void check_container_alive(engine::ecs::ResMut<TransferScreenState> state,
                           engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Pickup>,
                                              engine::ecs::With<gameplay::items::item_store::ItemStore>>
                               containers);
// The keys are the explore set's actions, each bound to keys and pad buttons: close, the list's rows
// and tabs (a click on a tab chooses it too), Interact to take the selected row, take all.
void close_on_escape(actors::controls::AdventureActions actions, Screens screens,
                     engine::ecs::ResMut<TransferScreenState> state);
void navigate_transfer(actors::controls::AdventureActions actions,
                       engine::ecs::MessageReader<components::widgets::item_list::ListTabClicked> tabs,
                       engine::ecs::Query<const engine::ecs::ChildOf&> parents, Screens screens,
                       engine::ecs::ResMut<TransferListState> list);
void handle_key_e(actors::controls::AdventureActions actions, Screens screens,
                  engine::ecs::Res<TransferScreenState> state, engine::ecs::Res<TransferListState> list,
                  engine::ecs::MessageWriter<TakeFromContainer> take,
                  engine::ecs::MessageWriter<TakeCoinsFromContainer> take_coins);
void handle_key_r(actors::controls::AdventureActions actions, Screens screens,
                  engine::ecs::Res<TransferScreenState> state,
                  engine::ecs::MessageWriter<TakeAllFromContainer> take_all);

// What `handle_container_row_clicks` remembers of the previous click. The time is the clock's exact
// elapsed time, so that clicks exactly 0.4 s apart are never taken for a double click by rounding.
struct RowClickMemory {
    bool remembered = false;
    std::size_t entry_index = 0;
    engine::app::Duration at{};
};
// Two clicks on the same loot row less than 0.4 s apart take it.
void handle_container_row_clicks(engine::ecs::Res<engine::app::Time> time,
                                 engine::ecs::MessageReader<ContainerRowClicked> clicks,
                                 engine::ecs::Local<RowClickMemory> memory,
                                 engine::ecs::Res<TransferScreenState> state,
                                 engine::ecs::Res<TransferListState> list,
                                 engine::ecs::MessageWriter<TakeFromContainer> take,
                                 engine::ecs::MessageWriter<TakeCoinsFromContainer> take_coins);

// The takes. A lookup that fails closes the screen; an emptied loot bag is despawned and closes it.
void handle_take_one(engine::ecs::Commands commands, engine::ecs::MessageReader<TakeFromContainer> takes,
                     TransferStoreQueries stores, engine::ecs::ResMut<TransferScreenState> state);
void handle_take_coins(engine::ecs::Commands commands,
                       engine::ecs::MessageReader<TakeCoinsFromContainer> takes, TransferStoreQueries stores,
                       engine::ecs::ResMut<TransferScreenState> state);
void handle_take_all(engine::ecs::Commands commands, engine::ecs::MessageReader<TakeAllFromContainer> takes,
                     TransferStoreQueries stores, engine::ecs::ResMut<TransferScreenState> state);

// Layout and lists.
using Stores = engine::ecs::Query<const gameplay::items::item_store::ItemStore&>;
using PlayerStores = engine::ecs::Query<const gameplay::items::item_store::ItemStore&,
                                        engine::ecs::With<actors::tags::Player>>;
void show_transfer_screen(ComponentSpawner spawner, engine::ecs::Res<TransferScreenState> state,
                          engine::ecs::Query<Entity, const TransferScreen&> screens, Stores stores,
                          PlayerStores players, engine::ecs::ResMut<TransferListState> list,
                          engine::ecs::Res<ItemDefs> items);
void rebuild_transfer_lists(
    ComponentSpawner spawner, TooltipManager tooltip, Screens screens,
    engine::ecs::Res<TransferScreenState> state,
    engine::ecs::Query<Entity, engine::ecs::Changed<gameplay::items::item_store::ItemStore>> changed_stores,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::Changed<gameplay::items::item_store::ItemStore>>
        changed_players,
    Stores stores, PlayerStores players,
    engine::ecs::Query<Entity, engine::ecs::With<TransferContainerListSlot>> container_slots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferPlayerListSlot>> player_slots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferFooter>> footers,
    engine::ecs::ResMut<TransferListState> list, engine::ecs::Res<ItemDefs> items,
    components::widgets::item_list::ScrollOffsets bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents);
// Both lists scroll together by 20 px a wheel unit, wherever the pointer is.
void scroll_transfer_lists(
    engine::ecs::MessageReader<engine::input::MouseWheel> wheel, Screens screens,
    engine::ecs::Query<Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                       engine::ecs::With<ListScrollBody>>
        bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<Entity, engine::ecs::Or<engine::ecs::With<TransferContainerListRoot>,
                                               engine::ecs::With<TransferPlayerListRoot>>>
        roots);
// In every mode: fades the tooltip and despawns the screen once no container is named.
void close_transfer_screen(engine::ecs::Commands commands, TooltipManager tooltip,
                           engine::ecs::Res<TransferScreenState> state, Screens screens);

// A new list row in either list gets its hover (and, in the loot list, click) observers.
void attach_transfer_hover_observers(
    engine::ecs::On<engine::ecs::OnAdd<ListRow>> added, engine::ecs::Commands commands,
    engine::ecs::Query<const ListRow&> rows, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<Entity, engine::ecs::With<TransferContainerListRoot>> container_roots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferPlayerListRoot>> player_roots);

// The tooltip of stack `index` of the open container; nothing for the coins row or a missing piece.
void show_container_stack_tooltip(
    TooltipManager& tooltip, const TransferScreenState& state,
    const engine::ecs::Query<const gameplay::items::item_store::ItemStore&,
                             engine::ecs::With<actors::tags::Pickup>>& containers,
    const ItemDefs& items, std::size_t index);

} // namespace duskmere::interface::transfer_screen
