#pragma once
// The player's turn: combat waits while the player carries AwaitingPlayerInput and turns the
// player's choices (bar buttons, grid picks, marker clicks, Space) into a queued action. Keeps the
// ability whose target markers the player asked for, so they can be shown again.

#include <optional>
#include <string>
#include <string_view>

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/reflect/declare.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/ability_target_tiles.hpp"

namespace duskmere::interface::combat_actions {
struct SelectCombatActionEvent;
}
namespace duskmere::interface::ability_grid {
struct SelectAbilityEvent;
}
namespace duskmere::gameplay::entity_stats::combat_stats {
struct GridSpeed;
struct ActionPointState;
} // namespace duskmere::gameplay::entity_stats::combat_stats
namespace duskmere::gameplay::selectors {
struct SelectorSets;
namespace skill {
struct SkillSelectorSelected;
}
namespace movement {
struct MoveSelectorPathSelected;
}
} // namespace duskmere::gameplay::selectors

namespace duskmere::gameplay::combat_mode::player_turn {

using engine::ecs::Entity;
using interface::ability_target_tiles::TargetTilesOutcome;

// On the player while it is its turn and no action has been chosen yet.
struct AwaitingPlayerInput {};
DUSKMERE_REFLECT(AwaitingPlayerInput)

// The ability whose target markers were last requested for the player; absent when none is picked.
struct SelectedAbility {
    std::string ability_id;
    // The item whose use casts the ability, when it was picked from the item list.
    std::optional<std::string> item_source;
    bool operator==(const SelectedAbility&) const = default;
};

// What the player's target markers are computed from.
struct AbilityTargeting {
    abilities::targeting_managers::TargetingManager targeting;
    engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker;
    engine::ecs::Res<assets::setup::AssetHandles> handles;
    engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> definitions;
    engine::ecs::Query<const items::item_store::ItemStore&> stores;

    TargetTilesOutcome request_markers(engine::ecs::Commands& commands, Entity caster,
                                       std::string_view ability_id,
                                       std::optional<std::string_view> item_id) const;
};
ENGINE_SYSTEM_PARAM(AbilityTargeting, targeting, tracker, handles, definitions, stores)

// A wait: executing it empties the action points, which ends the turn.
actions::QueuedAction wait_action();

void player_turn_start(engine::ecs::MessageReader<manager::TurnStarted> turns, engine::ecs::Commands commands,
                       engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players);

void translate_ui_events(
    engine::ecs::MessageReader<interface::combat_actions::SelectCombatActionEvent> choices,
    engine::ecs::Res<transition::CombatState> state, engine::ecs::Commands commands,
    engine::ecs::Query<Entity, const entity_stats::combat_stats::GridSpeed&,
                       engine::ecs::With<actors::tags::Player>, engine::ecs::With<AwaitingPlayerInput>>
        players,
    AbilityTargeting targeting, abilities::status::manager::ControlMarkers markers,
    engine::ecs::MessageWriter<damage_indicator::CombatFeedbackText> feedback);

void handle_ability_grid_selection(
    engine::ecs::MessageReader<interface::ability_grid::SelectAbilityEvent> picks,
    engine::ecs::Res<transition::CombatState> state, engine::ecs::Commands commands,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<AwaitingPlayerInput>>
        players,
    AbilityTargeting targeting, engine::ecs::MessageWriter<damage_indicator::CombatFeedbackText> feedback);

void handle_player_skill_event(engine::ecs::MessageReader<selectors::skill::SkillSelectorSelected> clicks,
                               std::optional<engine::ecs::Res<SelectedAbility>> selected,
                               engine::ecs::Res<transition::CombatState> state,
                               engine::ecs::Commands commands,
                               engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players,
                               engine::ecs::Query<const items::item_store::ItemStore&> stores,
                               engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                               engine::ecs::MessageWriter<damage_indicator::CombatFeedbackText> feedback);

// Space skips the rest of the player's turn.
void handle_player_turn_stub(
    engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
    engine::ecs::Res<transition::CombatState> state, engine::ecs::Commands commands,
    engine::ecs::Query<Entity, std::optional<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>>,
                       engine::ecs::With<actors::tags::Player>, engine::ecs::With<AwaitingPlayerInput>>
        players);

// Keeps markers on the grid while the player waits: the picked ability's if it still has a target
// (and, for an item's ability, a unit of the item left), else the movement markers.
void spawn_player_movement(
    engine::ecs::Commands commands,
    engine::ecs::Query<Entity, const entity_stats::combat_stats::GridSpeed&,
                       engine::ecs::With<actors::tags::Player>, engine::ecs::With<AwaitingPlayerInput>,
                       engine::ecs::Without<actions::ExecutingAction>>
        players,
    engine::ecs::Query<Entity, engine::ecs::With<selectors::SelectorSets>> marked,
    std::optional<engine::ecs::Res<SelectedAbility>> selected, AbilityTargeting targeting,
    abilities::status::manager::ControlMarkers held);

void handle_player_movement_event(
    engine::ecs::MessageReader<selectors::movement::MoveSelectorPathSelected> picks,
    engine::ecs::Res<transition::CombatState> state, engine::ecs::Commands commands,
    engine::ecs::Query<Entity, engine::ecs::With<actors::tags::Player>> players);

// A pick made in one game must not reappear in the next.
void remove_selected_ability(engine::ecs::Commands commands);

} // namespace duskmere::gameplay::combat_mode::player_turn
