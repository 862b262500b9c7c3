/*
 * Builds the tooltip for one stack of the player's store from the stack's count and its item
 * definition. The first function works out the content and gives up at the first lookup that
 * fails; the second runs it as a system and hands any content to the tooltip manager. The index is
 * a position in the store's own stacks, so a position in a filtered list has to be turned into a
 * store index first.
 */
#include "src/gameplay/items/stack_tooltip.hpp"

#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/components/tools/item_tooltip.hpp"

namespace duskmere::gameplay::items::stack_tooltip {

using interface::components::tools::tooltip_manager::TooltipContent;

std::optional<TooltipContent> player_stack_tooltip(const PlayerStores& players,
                                                   const assets::setup::AssetHandles& handles,
                                                   const engine::asset::Assets<item_def::ItemDef>& defs,
                                                   std::size_t index) {
    auto store = players.single();
    if (!store)
        return std::nullopt;
    const item_store::ItemStore& items = *store;
    if (index >= items.stacks.size())
        return std::nullopt;
    const item_store::ItemStack& stack = items.stacks[index];
    const item_def::ItemDef* def = item_def::find_item_def(handles, defs, stack.item);
    if (!def)
        return std::nullopt;
    // The definition holds the weight of one unit, so the stack's total is passed beside it: 4
    // units of weight 0.5 pass 4 and 2.0.
    return interface::components::tools::tooltip_manager::build_item_tooltip_rows(
        *def, stack.count, static_cast<float>(stack.count) * def->weight);
}

void show_player_stack_tooltip(engine::ecs::In<std::size_t> index, PlayerStores players,
                               engine::ecs::Res<assets::setup::AssetHandles> handles,
                               engine::ecs::Res<engine::asset::Assets<item_def::ItemDef>> defs,
                               interface::components::tools::tooltip_manager::TooltipManager tooltip) {
    if (auto content = player_stack_tooltip(players, *handles, *defs, index.value))
        tooltip.show_tooltip_content(*content);
}

} // namespace duskmere::gameplay::items::stack_tooltip
