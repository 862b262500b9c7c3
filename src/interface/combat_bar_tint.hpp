#pragma once
// The combat-action bar's tint: a button whose action can be taken now is drawn white, the others
// grey and slightly transparent. Only a display: a grey button still sends its message.
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/image_node.hpp"
#include "src/interface/ability_grid/systems.hpp"
#include "src/interface/combat_actions.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::combat_mode::transition {
struct CombatState;
}

namespace duskmere::interface::combat_actions {

// Update: decides every button from the player's turn, action points, mana and cooldowns and the
// grid's lists, and writes the colour of its images only where it differs. With no player, or with
// more than one, nothing changes.
void update_combat_bar_castability(
    ability_grid::PlayerLists players, engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state,
    engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>> abilities,
    engine::ecs::Res<engine::asset::Assets<gameplay::items::item_def::ItemDef>> items,
    engine::ecs::Query<const CombatAction&, const engine::ecs::Children&> buttons,
    engine::ecs::Query<engine::ecs::Mut<engine::ui::ImageNode>> images);

} // namespace duskmere::interface::combat_actions
