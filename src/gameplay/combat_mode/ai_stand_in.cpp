/*
 * Queues a Wait of cost 0 for the combatant whose turn it is, unless an animation is pending.
 */
#include "src/gameplay/combat_mode/ai_stand_in.hpp"

namespace duskmere::gameplay::combat_mode::ai {

using namespace engine::ecs;

void ai_decision_system(manager::CombatManager manager,
                        Query<Entity, With<turn_order::Combatant>, Without<actions::QueuedAction>,
                              Without<actions::ExecutingAction>>
                            deciders,
                        Commands commands) {
    const auto& state = manager.state.get();
    // The query leaves out combatants with a queued or executing action, so a choice already made
    // is not overwritten.
    if (state.waiting_for_animation || !state.current_turn || !deciders.contains(*state.current_turn))
        return;
    commands.entity(*state.current_turn)
        .insert(actions::QueuedAction{.action_type = actions::CombatActionType::Wait, .cost = 0});
}

} // namespace duskmere::gameplay::combat_mode::ai
