#pragma once
// Entering combat: the request, with every entity that is to take part, and the turn order of the
// running fight.
#include "engine/ecs/core.hpp"
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace duskmere::gameplay::combat_mode::transition {

struct EnterCombat {
    std::vector<engine::ecs::Entity> combatants;
};

// Which side won a fight. Nothing in the game decides a draw.
enum class CombatResult : std::uint8_t { Player, Enemy, Draw };
DUSKMERE_REFLECT_DECLARE(CombatResult)

struct ExitCombat {
    std::optional<CombatResult> result;
};

struct CombatState {
    // Combatants waiting for their turn, front first; the one whose turn it is is normally not in it.
    std::deque<engine::ecs::Entity> turn_queue;
    std::optional<engine::ecs::Entity> current_turn;
    // Turn advances since the fight began.
    std::uint32_t turn_count = 0;
    // True while the current combatant's action is being carried out.
    bool waiting_for_animation = false;

    // Back to the start of a fight; the queue keeps its storage.
    void reset() {
        turn_queue.clear();
        current_turn.reset();
        turn_count = 0;
        waiting_for_animation = false;
    }
};

} // namespace duskmere::gameplay::combat_mode::transition
