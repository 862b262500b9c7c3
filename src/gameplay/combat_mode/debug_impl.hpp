#pragma once
// Tools for building and tuning combat: the F2 switch in and out of a fight, the drawing of the
// tiles delayed casts will hit, and log lines for turns, action animations and action points.

#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/render/gizmos.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"

namespace duskmere::gameplay::combat_mode::debug_impl {

// F2: leaves a fight without an ExitCombat, or starts one with the player alone (3 action points).
void debug_toggle_combat_mode(
    engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
    engine::ecs::ResMut<mode_manager::GameplayMode> mode,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>> players,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<turn_order::Combatant>> combatants,
    engine::ecs::MessageWriter<transition::EnterCombat> enter, engine::ecs::Commands commands);

// Orange circles with crosses on the tiles that delayed casts will hit.
void render_pending_ability_targets(
    engine::ecs::Res<abilities::components::PendingAbilities> pending,
    std::optional<engine::ecs::Res<assets::setup::AssetHandles>> handles,
    std::optional<engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>>> defs,
    std::optional<engine::ecs::ResMut<engine::render::Gizmos>> gizmos);

void debug_animation_states(
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actions::ExecutingAction>,
                       engine::ecs::Changed<animation::IsAnimatingAction>>
        animating);

void debug_action_points(
    engine::ecs::Query<engine::ecs::Entity, const entity_stats::combat_stats::ActionPointState&,
                       const entity_stats::combat_stats::ActionPoints*,
                       engine::ecs::Changed<entity_stats::combat_stats::ActionPointState>>
        changed);

void log_turn_ended(engine::ecs::MessageReader<manager::TurnEnded> turns);

namespace turn_logging {
void log_turn_started(engine::ecs::MessageReader<manager::TurnStarted> turns);
}

} // namespace duskmere::gameplay::combat_mode::debug_impl
