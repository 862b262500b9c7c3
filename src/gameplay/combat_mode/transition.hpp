#pragma once
// Entering combat: the request, with every entity that is to take part, and the turn order of the
// running fight.
#include "engine/ecs/core.hpp"
#include "engine/reflect/declare.hpp"

#include <algorithm>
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
    // A turn has ended (or none was running) and the next one starts once the frame has settled
    // who is still in the fight.
    bool turn_to_start = false;
    // A foe has fallen or its time has run out since the end check last looked: the fight may be
    // won, whoever holds the turn.
    bool foe_left = false;

    // Back to the start of a fight; the queue keeps its storage.
    void reset() {
        turn_queue.clear();
        current_turn.reset();
        turn_count = 0;
        waiting_for_animation = false;
        turn_to_start = false;
        foe_left = false;
    }

    // Whether `e` is waiting for a turn or holds the current one.
    bool holds_or_awaits_turn(engine::ecs::Entity e) const {
        return current_turn == e || std::ranges::find(turn_queue, e) != turn_queue.end();
    }
    // Takes a fighter who has left the fight out of the turn order. An action it was carrying out
    // has nobody left to finish it, so the turn no longer waits for it.
    void remove_fighter(engine::ecs::Entity e) {
        std::erase(turn_queue, e);
        if (current_turn == e) {
            current_turn.reset();
            waiting_for_animation = false;
        }
    }
    // A fighter who falls or whose time runs out leaves the turn order at once; a foe's leaving has
    // this frame's end check look whether the fight is won.
    void fighter_leaves(engine::ecs::Entity e, bool foe) {
        remove_fighter(e);
        foe_left = foe_left || foe;
    }
};

} // namespace duskmere::gameplay::combat_mode::transition
