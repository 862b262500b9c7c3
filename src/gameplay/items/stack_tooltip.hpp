#pragma once
// The tooltip of one stack of the player's store, as the item screens show it on hover.
#include <cstddef>
#include <optional>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"

namespace duskmere::actors::tags {
struct Player;
}
namespace duskmere::gameplay::items::item_def {
struct ItemDef;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStore;
}

namespace duskmere::gameplay::items::stack_tooltip {

using PlayerStores =
    engine::ecs::Query<const item_store::ItemStore&, engine::ecs::With<actors::tags::Player>>;

// The content for stack `index` of the one player's store; nothing when there is no single player
// with a store, the index is past the end or the item's definition is unknown or not loaded.
std::optional<interface::components::tools::tooltip_manager::TooltipContent>
player_stack_tooltip(const PlayerStores& players, const assets::setup::AssetHandles& handles,
                     const engine::asset::Assets<item_def::ItemDef>& defs, std::size_t index);

// One-shot system (run with the stack index): fills and shows the shared tooltip, or leaves it as
// it is when there is nothing to show.
void show_player_stack_tooltip(engine::ecs::In<std::size_t> index, PlayerStores players,
                               engine::ecs::Res<assets::setup::AssetHandles> handles,
                               engine::ecs::Res<engine::asset::Assets<item_def::ItemDef>> defs,
                               interface::components::tools::tooltip_manager::TooltipManager tooltip);

} // namespace duskmere::gameplay::items::stack_tooltip
