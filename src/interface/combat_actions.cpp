/*
 * Turns a button kind into a string literal, so the returned pointer stays valid for the whole run
 * and is never freed.
 */
#include "src/interface/combat_actions.hpp"

namespace duskmere::interface::combat_actions {

const char* name(CombatAction action) {
    switch (action) {
    case CombatAction::Move:
        return "Move";
    case CombatAction::Attack:
        return "Attack";
    case CombatAction::Abilities:
        return "Abilities";
    case CombatAction::Spells:
        return "Spells";
    case CombatAction::Items:
        return "Items";
    case CombatAction::EndTurn:
        return "EndTurn";
    }
    // Reached only by a value outside the six enumerators.
    return "Unknown";
}

} // namespace duskmere::interface::combat_actions
