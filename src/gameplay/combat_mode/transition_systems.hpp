#pragma once
// Switching between explore and combat mode: entering on EnterCombat, leaving on ExitCombat, and
// deciding that a fight is over.

#include "engine/ecs/ecs.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/spawning/templates.hpp"

namespace duskmere::gameplay::combat_mode::transition {

// Entities that can take turns: anything else pulled into a fight (a chest of a group) would stall
// the turn order.
using Actors =
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<entity_stats::combat_stats::ActionPoints>,
                       engine::ecs::With<entity_stats::combat_stats::ActionPointState>>;

void on_enter_combat(
    engine::ecs::MessageReader<EnterCombat> messages, engine::ecs::ResMut<mode_manager::GameplayMode> mode,
    engine::ecs::ResMut<CombatState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<gameplay::movement::processing::MovementTarget>>
        walkers,
    Actors actors, engine::ecs::Commands commands);

void check_combat_end_conditions(
    engine::ecs::MessageWriter<ExitCombat> exit, engine::ecs::ResMut<CombatState> state,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<actors::tags::Player>,
                       engine::ecs::With<combat_resolution::Defeated>>
        defeated,
    engine::ecs::Query<const actors::faction::Faction*, engine::ecs::With<turn_order::Combatant>> sides);

// The queued removals that take an entity out of a fight, its action in progress included, so that
// nothing of one fight leaks into the next.
void strip_combat_components(engine::ecs::Commands& commands, engine::ecs::Entity entity);

void on_exit_combat(
    engine::ecs::MessageReader<ExitCombat> messages, engine::ecs::ResMut<mode_manager::GameplayMode> mode,
    engine::ecs::ResMut<CombatState> state, engine::ecs::MessageWriter<summons::SummonExpired> expired,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<spawning::templates::SummonLifetime>> summons,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<turn_order::Combatant>> combatants,
    engine::ecs::Commands commands);

// Casts in flight end with the fight, without running a phase: one left over would resolve in the
// next fight. Beside on_exit_combat (and after it), so that a world without the cast machinery
// still leaves combat.
void complete_casts_on_exit_combat(engine::ecs::MessageReader<ExitCombat> messages,
                                   abilities::managers::PendingAbilityManager pending);

// Markers belong to a fight. A request made in a fight's last frame is answered after the fight
// has ended, so outside combat every actor's selector sets are taken down as they appear.
void clear_selectors_outside_combat(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<selectors::SelectorSets>> holders);

void debug_combat_transition(engine::ecs::Res<mode_manager::GameplayMode> mode,
                             engine::ecs::Query<engine::ecs::Entity, const turn_order::TurnOrder&,
                                                engine::ecs::With<turn_order::Combatant>>
                                 ordered);

// A game left in the middle of a fight starts the next one with a fresh turn order.
void reset_combat_state(engine::ecs::ResMut<CombatState> state);

} // namespace duskmere::gameplay::combat_mode::transition
