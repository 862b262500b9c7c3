#pragma once
// Carrying out the queued action of the combatant whose turn it is.

#include "engine/anim/anim.hpp"
#include "engine/ecs/ecs.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"

namespace duskmere::gameplay::combat_mode::actions {

// Pays the action's cost and starts it: a move (refused for a rooted or stunned mover), an attack or
// cast animation, a cast request, a wait or a defence.
void execute_queued_actions(
    engine::ecs::Commands commands, manager::CombatManager manager,
    engine::ecs::Query<engine::ecs::Mut<entity_stats::combat_stats::ActionPointState>> points,
    engine::ecs::Query<engine::ecs::Entity, const QueuedAction&,
                       engine::ecs::Mut<engine::anim::AnimationStatus>, engine::ecs::Without<ExecutingAction>>
        queued,
    abilities::status::manager::StatusManager statuses,
    engine::ecs::MessageWriter<movement::CombatActionComplete> complete);

} // namespace duskmere::gameplay::combat_mode::actions
