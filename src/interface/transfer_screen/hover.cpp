/*
 * Wires up pointer behaviour for list rows as they are spawned. When a ListRow component is added,
 * the observer finds which of the two list roots the row hangs under and attaches the matching set
 * of pointer observers; a row under neither gets none. Loot rows move the shared selection in
 * TransferListState, send click messages and show a tooltip read from the open container. Player
 * rows only show and hide a tooltip. Because the choice is made once, at the add, rows have to be
 * parented under their tagged root by then.
 */
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/interface/components/tools/item_tooltip.hpp"
#include "src/interface/inventory_screen/screen.hpp"
#include "src/interface/transfer_screen/screen.hpp"

#include <algorithm>

namespace duskmere::interface::transfer_screen {

using engine::picking::Out;
using engine::picking::Over;
using engine::picking::Pointer;
using ContainerStores = engine::ecs::Query<const gameplay::items::item_store::ItemStore&,
                                           engine::ecs::With<actors::tags::Pickup>>;

namespace {

// Roots is a template parameter because the two root queries differ in type and share only the
// contains call used here.
template <class Roots>
bool under(Entity row, const engine::ecs::Query<const engine::ecs::ChildOf&>& parents, const Roots& roots) {
    return components::widgets::item_list::lies_under(row, parents,
                                                      [&](Entity at) { return roots.contains(at); });
}

} // namespace

void show_container_stack_tooltip(TooltipManager& tooltip, const TransferScreenState& state,
                                  const ContainerStores& containers, const ItemDefs& items,
                                  std::size_t index) {
    if (!state.container)
        return;
    const auto store = containers.get(*state.container);
    if (!store)
        return;
    const ItemStore& loot = *store;
    // Row numbers past the stacks have no item to describe. With three stacks, rows 0 to 2 pass
    // and the coins row, number 3, stops here.
    if (index >= loot.stacks.size())
        return;
    const auto& stack = loot.stacks[index];
    const auto* def = gameplay::items::item_def::find_item_def(*tooltip.ui, items, stack.item);
    if (!def)
        return;
    // The last argument is the weight of the whole stack: 5 pieces at 0.5 each give 2.5.
    tooltip.show_tooltip_content(components::tools::tooltip_manager::build_item_tooltip_rows(
        *def, stack.count, static_cast<float>(stack.count) * def->weight));
}

void attach_transfer_hover_observers(
    engine::ecs::On<engine::ecs::OnAdd<ListRow>> added, engine::ecs::Commands commands,
    engine::ecs::Query<const ListRow&> rows, engine::ecs::Query<const engine::ecs::ChildOf&> parents,
    engine::ecs::Query<Entity, engine::ecs::With<TransferContainerListRoot>> container_roots,
    engine::ecs::Query<Entity, engine::ecs::With<TransferPlayerListRoot>> player_roots) {
    const Entity row = added.target();
    const auto found = rows.get(row);
    if (!found)
        return;
    // Copied out because the observers below run long after this call and must not hold on to the
    // component.
    const std::size_t index = (*found).index;
    auto entity = commands.entity(row);
    if (under(row, parents, container_roots)) {
        entity.observe([index](engine::ecs::On<Pointer<Over>>,
                               engine::ecs::Res<components::widgets::item_list::PointerMotion> motion,
                               engine::ecs::ResMut<TransferListState> list) {
            // A rebuild can put a new row under a resting pointer. Without this check that row
            // could take back a selection just moved by the keys.
            if (!motion->moved)
                return;
            const auto& shown = list.get().container_rows;
            // The row number counts the container's unfiltered rows, while selected_row counts
            // positions among the shown ones. With container_rows holding 1, 4, 6, row 4 becomes
            // position 1; a row the filter hides is ignored.
            const auto at = std::find(shown.begin(), shown.end(), index);
            if (at == shown.end())
                return;
            const auto position = static_cast<std::size_t>(at - shown.begin());
            // Writing marks the list state as changed, which makes rebuild_transfer_lists respawn
            // both lists, so hovering the row already selected must not write.
            if (list.get().selected_row != position)
                list->selected_row = position;
        });
        entity.observe([index](engine::ecs::On<Pointer<engine::picking::Click>>,
                               engine::ecs::MessageWriter<ContainerRowClicked> clicked) {
            clicked.write(ContainerRowClicked{index});
        });
        // Kept apart from the selection observer and free of its motion check, so a row spawned
        // under a still pointer can bring back the tooltip that a rebuild hid.
        entity.observe([index](engine::ecs::On<Pointer<Over>>, TooltipManager tooltip,
                               engine::ecs::Res<TransferScreenState> state, ContainerStores containers,
                               engine::ecs::Res<ItemDefs> items) {
            show_container_stack_tooltip(tooltip, *state, containers, *items, index);
        });
        entity.observe([](engine::ecs::On<Pointer<Out>>, TooltipManager tooltip) { tooltip.hide_tooltip(); });
        return;
    }
    if (under(row, parents, player_roots)) {
        entity.observe(
            [index](engine::ecs::On<Pointer<Over>>, TooltipManager tooltip,
                    engine::ecs::Query<const ItemStore&, engine::ecs::With<actors::tags::Player>> players,
                    engine::ecs::Res<ItemDefs> items) {
                inventory_screen::show_item_tooltip(tooltip, players, *items, index);
            });
        entity.observe([](engine::ecs::On<Pointer<Out>>, TooltipManager tooltip) { tooltip.hide_tooltip(); });
    }
}

} // namespace duskmere::interface::transfer_screen
