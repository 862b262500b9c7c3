/*
 * Works out anew on each run whether each button's action can be taken, then colours the images
 * under it. One lambda gives the verdict per button from a single reading of the player's points,
 * mana and cooldowns, so all buttons are judged by the same numbers. The tests for cost and for
 * castable list entries come from `ability_grid`, which keeps the bar in line with the grid.
 */
#include "src/interface/combat_bar_tint.hpp"

#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/ability_grid/entries.hpp"
#include "src/interface/ability_grid/icon.hpp"
#include "src/interface/ability_grid/systems.hpp"

namespace duskmere::interface::combat_actions {

namespace {

constexpr std::string_view BASIC_ATTACK = "basic_attack";

} // namespace

void update_combat_bar_castability(
    ability_grid::PlayerLists players, engine::ecs::Res<gameplay::combat_mode::transition::CombatState> state,
    engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Res<engine::asset::Assets<gameplay::abilities::ability_def::AbilityDef>> abilities,
    engine::ecs::Res<engine::asset::Assets<gameplay::items::item_def::ItemDef>> items,
    engine::ecs::Query<const CombatAction&, const engine::ecs::Children&> buttons,
    engine::ecs::Query<engine::ecs::Mut<engine::ui::ImageNode>> images) {
    // Without a bar there is nothing to colour, so the player is not even looked up.
    if (buttons.is_empty())
        return;
    auto player = players.single();
    if (!player)
        return;
    auto [entity, inventory, cooldowns, action_points, mana, store] = *player;
    const bool players_turn = ability_grid::players_turn(*state, entity);
    const std::uint64_t points = action_points.value;
    const std::int32_t current_mana = mana.value.current;

    // The lists are walked only on the player's turn, each up to its first castable entry.
    const auto usable = [&](CombatAction kind) {
        // This comes before the switch, so even `Move` and `EndTurn` are grey outside the player's
        // turn.
        if (!players_turn)
            return false;
        switch (kind) {
        case CombatAction::Move:
        case CombatAction::EndTurn:
            return true;
        case CombatAction::Attack: {
            const auto* def = assets::setup::loaded(handles->abilities, *abilities, BASIC_ATTACK);
            // Without a loaded basic attack only the turn decides.
            if (!def)
                return true;
            // A player without a cooldown component has nothing cooling down. With enough points
            // and mana but 2 left on the cooldown, the button is grey.
            const bool cooled = !cooldowns || cooldowns->get(BASIC_ATTACK) == 0;
            return ability_grid::affordable(*def, points, current_mana) && cooled;
        }
        // Both buttons share one test and differ only in the category that `listed_category` gives
        // for the kind; one castable entry is enough.
        case CombatAction::Abilities:
        case CombatAction::Spells:
            return ability_grid::any_castable_ability(
                inventory.abilities, ability_grid::listed_category(kind), *handles, *abilities, points,
                current_mana, cooldowns);
        case CombatAction::Items:
            return ability_grid::any_castable_item(store.stacks, *handles, *abilities, *items, points,
                                                   current_mana, cooldowns);
        }
        return false;
    };

    for (auto [kind, children] : buttons) {
        const engine::render::Color tint =
            usable(kind) ? ability_grid::USABLE_TINT : ability_grid::UNUSABLE_TINT;
        // A button's panel and icon are both direct children with an image, so both take the tint;
        // a child without one is skipped.
        for (engine::ecs::Entity child : children.entities) {
            auto image = images.get(child);
            // Written only when it differs, so that a settled bar is not marked changed.
            if (image && image->get().color != tint)
                (*image)->color = tint;
        }
    }
}

} // namespace duskmere::interface::combat_actions
