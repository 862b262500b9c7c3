/*
 * Registers the names of the AI behaviours for reflection.
 */
#include "src/gameplay/combat_mode/ai.hpp"

namespace duskmere::gameplay::combat_mode::ai {

DUSKMERE_REFLECT_ENUM_DEFINE(AIType, Aggressive, Defensive, Support, Guard, Coward)

} // namespace duskmere::gameplay::combat_mode::ai
