#pragma once
// The turn protocol of combat: the messages that announce turns, and CombatManager, the parameter
// through which systems read the turn state and through which the turn advances.

#include "engine/ecs/ecs.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"

namespace duskmere::gameplay::combat_mode::manager {

// A combatant's turn starts; written by the combat manager, only in combat.
struct TurnStarted {
    engine::ecs::Entity entity;
};

// A combatant's turn has ended; written by the combat manager before the next `TurnStarted`.
struct TurnEnded {
    engine::ecs::Entity entity;
};

struct CombatManager {
    engine::ecs::ResMut<transition::CombatState> state;
    engine::ecs::MessageWriter<TurnStarted> turn_started;
    engine::ecs::MessageWriter<TurnEnded> turn_ended;
    engine::ecs::Query<engine::ecs::Entity, engine::ecs::With<turn_order::Combatant>> combatants;

    // Ends the current turn, if any (it goes to the back of the queue), and starts the turn of the
    // combatant at the front. With an empty queue no turn starts.
    void advance();
    // The two halves of `advance`. In a fight they are a frame's work apart: what the ended turn
    // brings (a summon's time running out, a fight won or lost) is settled before the next turn
    // starts, and a fight that is over starts none.
    void end_turn();
    void start_next_turn();
};
ENGINE_SYSTEM_PARAM(CombatManager, state, turn_started, turn_ended, combatants)

} // namespace duskmere::gameplay::combat_mode::manager
