#pragma once
// The buttons of the combat-action bar and the message of a chosen one. A screen type of its own,
// not the input action set of combat mode nor the kinds of combat action.
#include <cstdint>

namespace duskmere::interface::combat_actions {

enum class CombatAction : std::uint8_t { Move, Attack, Abilities, Spells, Items, EndTurn };

// The name of the button kind ("EndTurn").
const char* name(CombatAction action);

struct SelectCombatActionEvent {
    CombatAction action = CombatAction::Move;
};

} // namespace duskmere::interface::combat_actions
