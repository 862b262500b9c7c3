#pragma once
// The inventory: a modal panel over explore mode listing the player's stacks under four category
// tabs, with a footer of weight, coins and key hints. Built while `InventoryScreenState` says open;
// the list and footer are rebuilt from the store whenever it or the view state changes.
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
#include "src/interface/inventory_screen/marker.hpp"
#include "src/interface/inventory_screen.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}
namespace duskmere::gameplay::abilities::ability_def {
struct AbilityDef;
}

namespace duskmere::interface::inventory_screen {

using components::tools::spawner::ComponentSpawner;
using components::tools::tooltip_manager::TooltipManager;
using gameplay::items::interaction::InventoryScreenState;
using gameplay::items::item_store::CarryCapacity;
using gameplay::items::item_store::ItemStore;
using ItemDefs = engine::asset::Assets<gameplay::items::item_def::ItemDef>;
using AbilityDefs = engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>;

// What the list shows and where its selection is. The rows themselves are rebuilt from the store
// when needed, so the indices here keep their meaning while the store is unchanged.
struct InventoryListState {
    std::vector<std::size_t> visible;      // row indices kept by the filter, in row order
    std::optional<std::string> use_target; // the item id E uses
    std::size_t selected = 0;              // position within `visible`
    std::uint8_t filter = 0;               // 0 All, 1 Usable, 2 Materials, 3 Trade Goods
    bool operator==(const InventoryListState&) const = default;
};

// The node the list is rebuilt under.
struct InventoryListSlot {};
// The list node itself, the first node under the slot.
struct InventoryListRoot {};
// The node the footer is rebuilt under.
struct InventoryFooter {};

using PlayerStores =
    engine::ecs::Query<const ItemStore&, const CarryCapacity&, engine::ecs::With<actors::tags::Player>>;

void show_inventory_screen(
    ComponentSpawner spawner, engine::ecs::Res<InventoryScreenState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens, PlayerStores players,
    engine::ecs::ResMut<InventoryListState> list, engine::ecs::Res<ItemDefs> items,
    engine::ecs::Res<AbilityDefs> abilities);

// Tabs with the tab actions (the next tab wins), selection with the list actions (down wins), and
// Interact sends the use; each bound to keys and pad buttons.
// A click on a tab chooses it as the keys do.
void navigate_inventory(actors::controls::AdventureActions actions,
                        engine::ecs::MessageReader<components::widgets::item_list::ListTabClicked> tabs,
                        engine::ecs::Query<const engine::ecs::ChildOf&> parents,
                        engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryListRoot>> roots,
                        engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
                        engine::ecs::ResMut<InventoryListState> list,
                        engine::ecs::MessageWriter<UseItemFromInventory> use);

void rebuild_list(ComponentSpawner spawner, TooltipManager tooltip,
                  engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
                  engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                                     engine::ecs::Changed<ItemStore>>
                      changed_stores,
                  PlayerStores players,
                  engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryListSlot>> slots,
                  engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryFooter>> footers,
                  engine::ecs::ResMut<InventoryListState> list, engine::ecs::Res<ItemDefs> items,
                  engine::ecs::Res<AbilityDefs> abilities,
                  components::widgets::item_list::ScrollOffsets bodies,
                  engine::ecs::Query<const engine::ecs::ChildOf&> parents);

// One wheel unit moves the list 20 px; wheel up scrolls towards the top.
void scroll_inventory_list(
    engine::ecs::MessageReader<engine::input::MouseWheel> wheel,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                       engine::ecs::With<components::widgets::item_list::ListScrollBody>>
        bodies,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryListRoot>> roots);

// In every mode: fades the tooltip and despawns the screen once the state says closed.
void close_inventory_screen(
    engine::ecs::Commands commands, TooltipManager tooltip, engine::ecs::Res<InventoryScreenState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryScreen>> screens);

// A new list row inside the inventory list gets its hover observers: selecting it, its tooltip.
void attach_inventory_hover_observers(
    engine::ecs::On<engine::ecs::OnAdd<components::widgets::item_list::ListRow>> added,
    engine::ecs::Commands commands, engine::ecs::Query<const components::widgets::item_list::ListRow&> rows,
    engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<InventoryListRoot>> roots);

// The tooltip of stack `index` of the single player's store; nothing when any piece is missing.
void show_item_tooltip(
    TooltipManager& tooltip,
    const engine::ecs::Query<const ItemStore&, engine::ecs::With<actors::tags::Player>>& players,
    const ItemDefs& items, std::size_t index);

} // namespace duskmere::interface::inventory_screen
