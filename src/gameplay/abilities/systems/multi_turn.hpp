#pragma once
// Carrying casts across turns in combat: cooldowns and countdowns at turn starts, casts made ready,
// re-checked and cleaned up when failed, and casts broken off when their caster is stunned or
// silenced.

#include "engine/ecs/ecs.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/multi_turn_managers.hpp"
#include "src/gameplay/abilities/pending_manager.hpp"
#include "src/gameplay/combat_mode/manager.hpp"

namespace duskmere::gameplay::abilities::systems::multi_turn {

using TurnStartedReader = engine::ecs::MessageReader<combat_mode::manager::TurnStarted>;
using TurnEndedReader = engine::ecs::MessageReader<combat_mode::manager::TurnEnded>;

// Turn start: the turn holder's cooldowns lose a turn.
void tick_cooldowns_system(TurnStartedReader turns,
                           engine::ecs::Query<engine::ecs::Mut<components::AbilityCooldowns>> cooldowns);
// Turn start: every cast of the turn holder counts down a turn (never below 0).
void advance_pending_abilities_system(TurnStartedReader turns,
                                      engine::ecs::ResMut<components::PendingAbilities> pending);
// Turn start: channelled casts of the turn holder keep channelling (announced only).
void process_sustain_phase_system(TurnStartedReader turns,
                                  engine::ecs::ResMut<components::PendingAbilities> pending);
// Any turn start: charging and channelling casts whose countdown is over wait for resolution.
void check_completion_triggers_system(TurnStartedReader started, TurnEndedReader ended,
                                      engine::ecs::ResMut<components::PendingAbilities> pending);

// Every frame: casts waiting to resolve are checked again; failing ones follow their rules.
void revalidate_targets_system(multi_turn_managers::RevalidationManager revalidation);
// Every frame: failed casts are ended and their casters released.
void handle_failed_abilities_system(managers::PendingAbilityManager manager);

// Turn end: counts the casts about to be interrupted.
void check_interruption_conditions_system(TurnEndedReader ended,
                                          multi_turn_managers::InterruptionManager interruption);
// Every frame: casts whose casters are stunned or silenced are interrupted, run their interrupt
// phase when they have one, and are ended, releasing the caster.
void handle_interrupted_abilities_system(multi_turn_managers::InterruptionManager interruption,
                                         managers::PendingAbilityManager manager,
                                         engine::ecs::Res<assets::setup::AssetHandles> assets);

} // namespace duskmere::gameplay::abilities::systems::multi_turn
